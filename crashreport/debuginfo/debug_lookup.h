// The answer of a debug-information source for one code address.
#pragma once

#include <cstdint>
#include <string>

namespace crashtrap {

class TCTDebugInfoSource;

struct TCTDebugLookup {
    uint64_t address = 0;
    std::string unitName;
    std::string procedureName; // procedure, or class and method joined by "."
    int lineOffset = 0;        // line of the address minus the line of the procedure's start
    int lineNumber = 0;        // 0 when unknown
    std::string sourceFileName;
    const TCTDebugInfoSource *source = nullptr; // the source that answered; not owned
};

} // namespace crashtrap
