// Template tables of the x86 disassembler.
//
// A template is text with control sequences: "#" + operand kind + size letter + flag (4 characters),
// "@" + command + argument (3 characters) and "%" sequences resolved after expansion. Built once, on
// first use, and read-only afterwards, so any thread may read them.
#pragma once

#include <array>
#include <string>

namespace crashtrap {

// One 0F opcode that changes meaning with the mandatory prefix: none, 66, F3 or F2. Empty: no such form.
struct SseRow {
    std::string none, p66, f3, f2;
};

struct DisAsmTables {
    std::array<std::string, 256> oneByte;                    // 32-bit mode
    std::array<std::string, 256> oneByte64;                  // 64-bit mode; empty where the 32-bit row holds
    std::array<std::string, 256> twoByte;                    // the byte after 0F
    std::array<std::string, 256> twoByte64;                  // 64-bit mode overrides of the two-byte rows
    std::array<std::array<std::string, 8>, 17> groups;       // group letter 'a'.., then ModRM reg field
    std::array<std::array<std::string, 8>, 4> groupSuffixes; // suffix digit '1'..'4', then reg field
    std::array<std::string, 576> x87;                        // 8 escapes of 8 memory and 64 register forms
    std::array<SseRow, 256> sse;                             // two-byte rows written "@xs"
    std::array<std::string, 256> map0F38;                    // 66 0F 38 xx (SSSE3/SSE4), operands included
    std::array<std::string, 256> map0F3A;                    // 66 0F 3A xx, operands included
};

const DisAsmTables &GetDisAsmTables();

} // namespace crashtrap
