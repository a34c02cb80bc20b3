#pragma once

// The line table that a module's configuration block may carry: units with their address ranges
// and, per unit, compact records of line and address steps that name procedures as they begin.
// Addresses are stored as 32-bit offsets from the module's load base (position-independent code).
//
// The reader checks every read against the data: damaged or foreign data is no table, never a read
// outside it or an endless loop.

#include "crashreport/os/safe_memory.h"

#include <cstdint>
#include <string>

namespace crashtrap {

struct TCrashStackEntry;

// The fixed key of the names of tables below version 500.
constexpr std::uint8_t kLineTableNameKey = 0xA7;

struct LineTableModule {
    const std::string *data = nullptr; // the table, read from its start
    std::uint16_t version = 0;
    std::string password; // empty: names become "?" + Base64
    std::uint64_t handle = 0;
    const MemoryReader *code = nullptr; // for the frame set-up test; none: treated as set-up code
};

// Fills unit, class, procedure, line and line offset with kind 4 when `address` lies in a line
// record of the table; false otherwise (the entry unchanged).
bool LookUpLineTable(const LineTableModule &module, std::uint64_t address, TCrashStackEntry &entry);

} // namespace crashtrap
