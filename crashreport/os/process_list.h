#pragma once

// The processes of the machine, from /proc. Fields the system does not give (the path of another
// user's process without privileges) fall back or stay empty. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

// The priority classes that the report's process table names (the Windows class codes).
enum : std::uint32_t {
    kIdlePriorityClass = 0x40,
    kBelowNormalPriorityClass = 0x4000,
    kNormalPriorityClass = 0x20,
    kAboveNormalPriorityClass = 0x8000,
    kHighPriorityClass = 0x80,
    kRealtimePriorityClass = 0x100,
};

struct SystemProcess {
    std::uint32_t pid = 0;
    std::string path; // the executable's path, else the process name
    std::uint32_t priorityClass = 0;
    std::uint64_t memory = 0; // resident set in bytes
    std::uint32_t threads = 0;
};

// The class for a scheduling policy and nice value: a real-time policy is Real-Time; nice -20..-10
// High, -9..-1 Above Normal, 0 Normal, 1..9 Below Normal, 10..19 Idle.
std::uint32_t PriorityClassFor(int policy, int nice);

// In /proc's order; a process that ends during the walk is left out.
std::vector<SystemProcess> EnumerateProcesses();

// The parent of this process; 0 when it has none.
std::uint32_t ParentProcessId();

} // namespace crashtrap
