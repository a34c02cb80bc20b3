// libFuzzer target: the disassembler over arbitrary bytes, in the mode the first byte picks.
#include "crashreport/disasm/dis_asm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    crashtrap::TDisAsm disasm((data[0] & 1) ? crashtrap::DisAsmMode::Bits64 : crashtrap::DisAsmMode::Bits32);
    disasm.OnAddressName = [](uint64_t, uint64_t, std::string &text) { text += "#@%c^"; };
    for (size_t at = 1; at < size;) {
        int length = 0;
        disasm.Disassemble(0x401000 + at, data + at, size - at, length);
        if (length <= 0 || static_cast<size_t>(length) > size - at)
            __builtin_trap();
        at += static_cast<size_t>(length);
    }
    return 0;
}
