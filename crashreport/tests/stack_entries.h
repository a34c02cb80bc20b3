#pragma once

// Call-stack entries for the report and dialog tests: one entry of the module /opt/ferlio/Ferlio.

#include "crashreport/stack/crash_stack.h"

#include <string>

namespace crashtrap::test {

inline TCrashStackEntry StackEntry(std::uint32_t thread, std::uint8_t flag, std::uint8_t exception,
                                   std::uint64_t address, std::string unit, std::string cls, std::string proc,
                                   int line, int offset)
{
    TCrashStackEntry e;
    e.kind = line ? 4 : 2;
    e.threadId = thread;
    e.threadFlag = flag;
    e.exceptionEntry = exception;
    e.address = address;
    e.moduleFileName = "/opt/ferlio/Ferlio";
    e.unitName = std::move(unit);
    e.className = std::move(cls);
    e.procedureName = std::move(proc);
    e.line = line;
    e.lineOffset = offset;
    return e;
}

} // namespace crashtrap::test
