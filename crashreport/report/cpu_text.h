#pragma once

// The CPU section of a report: the registers of the faulting thread, then 16 lines of the stack from
// its stack pointer beside 16 lines of memory from its instruction pointer. Values have 16 hexadecimal
// digits (x86-64); R8 to R15 follow the eight classic pairs. Pure function, any thread.

#include <array>
#include <cstdint>
#include <string>

namespace crashtrap {

class MemoryReader;

struct TCpuRegisters {
    bool Valid = false;
    std::uint64_t Rax = 0, Rbx = 0, Rcx = 0, Rdx = 0, Rsi = 0, Rdi = 0, Rbp = 0, Rsp = 0, Rip = 0;
    std::array<std::uint64_t, 8> R {}; // r8 to r15
};

// Without `full` (log option 0x20 off): "Registers:" over ten dashes only.
std::string CpuToText(const TCpuRegisters &registers, const MemoryReader &memory, bool full,
                      const std::string &registersTitle, const std::string &stackTitle,
                      const std::string &memoryTitle);

} // namespace crashtrap
