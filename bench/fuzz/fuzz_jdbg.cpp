// libFuzzer target: the .jdbg reader (TCTDebugInfoJedy) on arbitrary data. Inputs whose checksum flag
// is exactly 1 get a correct checksum first, so that mutations reach the lists and names behind it;
// other non-zero flags keep the stored checksum, so the checksum test itself is fuzzed too.
#include "crashreport/debuginfo/debug_info_jedy.h"
#include "fuzz_reader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (size > 34 && size % 4 == 0 && bytes[33] == 1) {
        for (size_t i = 29; i < 33; ++i)
            bytes[i] = 0;
        uint32_t sum = 0;
        for (size_t at = 0; at < size; at += 4)
            sum += bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
        for (size_t i = 0; i < 4; ++i)
            bytes[29 + i] = static_cast<uint8_t>(sum >> (8 * i));
    }
    return fuzzing::readAndLookUp<crashtrap::TCTDebugInfoJedy>(bytes.data(), bytes.size(), ".jdbg");
}
