#include "crashreport/report/cpu_text.h"

#include "crashreport/os/safe_memory.h"
#include "crashreport/report/report_tables.h"

#include <algorithm>

namespace crashtrap {

namespace {

constexpr int kDumpLines = 16;

std::string value(const TCpuRegisters &r, std::uint64_t v)
{
    return r.Valid ? HexAddress(v) : std::string(8, '?') + std::string(8, ' ');
}

} // namespace

std::string CpuToText(const TCpuRegisters &r, const MemoryReader &memory, bool full,
                      const std::string &registersTitle, const std::string &stackTitle,
                      const std::string &memoryTitle)
{
    if (!full)
        return registersTitle + ":\r\n" + std::string(10, '-') + "\r\n\r\n";
    const auto pair = [&](const char *a, std::uint64_t va, const char *b, std::uint64_t vb) {
        return std::string(a) + ": " + value(r, va) + "   " + b + ": " + value(r, vb) + "\r\n";
    };
    std::string out = registersTitle + ":\r\n-----------------------------\r\n";
    out += pair("RAX", r.Rax, "RDI", r.Rdi);
    out += pair("RBX", r.Rbx, "RSI", r.Rsi);
    out += pair("RCX", r.Rcx, "RSP", r.Rsp);
    out += pair("RDX", r.Rdx, "RIP", r.Rip);
    out += pair("R8 ", r.R[0], "R12", r.R[4]);
    out += pair("R9 ", r.R[1], "R13", r.R[5]);
    out += pair("R10", r.R[2], "R14", r.R[6]);
    out += pair("R11", r.R[3], "R15", r.R[7]);
    out += "\r\n";
    // A stack line is 16 + 2 + 16 characters; the memory line 16 + 2 + 48 + 1 + 16.
    std::string stackHead = stackTitle + ":";
    stackHead.resize(std::max<std::size_t>(stackHead.size(), 37), ' ');
    out += stackHead + memoryTitle + ":\r\n" + std::string(34, '-') + "   " + std::string(83, '-') + "\r\n";

    std::uint64_t stack[kDumpLines];
    std::uint8_t bytes[kDumpLines * 16];
    if (!r.Valid || !memory.Read(r.Rsp, stack, sizeof stack) || !memory.Read(r.Rip, bytes, sizeof bytes))
        return out;
    for (int i = 0; i < kDumpLines; ++i) {
        const std::uint64_t memoryAddress = r.Rip + static_cast<std::uint64_t>(i) * 16;
        std::string line = HexAddress(r.Rsp + static_cast<std::uint64_t>(i) * 8) + ": " +
                           HexAddress(stack[i]) + "   " + HexAddress(memoryAddress) + ": ";
        std::string chars;
        for (int b = 0; b < 16; ++b) {
            const std::uint8_t c = bytes[i * 16 + b];
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", c);
            line += hex;
            chars += c < 32 || c > 126 ? '.' : static_cast<char>(c);
        }
        out += line + " " + chars + "\r\n";
    }
    return out;
}

} // namespace crashtrap
