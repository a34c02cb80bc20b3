#pragma once

// A failure inside the crash reporter's own processing, told to its developer: only while a debugger
// is attached (a development run), never for an abort. A line goes to the debug output, and the
// failure's details (version, date, system, compiler, the code bytes at the address, the step, the
// exception being reported, the failure's class, message and call stack) are saved beside the program
// as "<program>_CrashTrap.log" (the program's own "<program>.log" is the program's). There is no
// support address to mail them to, so the user is not asked.

#include <cstdint>
#include <functional>
#include <string>

namespace crashtrap {

class MemoryReader;

struct TInternalErrorFacts {
    std::string Section;            // the processing step
    std::string ExceptionClass;     // of the failure inside processing
    std::string Message;            // empty: "General internal error."
    std::uint64_t Address = 0;      // where it failed, 0 unknown
    std::string LastExceptionClass; // of the exception being reported
    bool Abort = false;             // an abort (or a socket error of delivery): nothing is told
};

struct TInternalErrorEnvironment {
    std::function<bool()> DebuggerAttached;                   // default: a tracer in /proc/self/status
    std::function<void(const std::string &line)> DebugOutput; // default: stderr
    std::string ProgramFileName;                              // the dump goes beside it
    const MemoryReader *Memory = nullptr;                     // for the code bytes
};

// The dump's text.
std::string InternalErrorDump(const TInternalErrorFacts &facts, const MemoryReader *memory);

// Tells the failure when a debugger is attached; false when it told nothing.
bool InternalError(const TInternalErrorFacts &facts, const TInternalErrorEnvironment &environment);

} // namespace crashtrap
