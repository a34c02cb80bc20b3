// libFuzzer target: the .map reader (TCTDebugInfoMap) on arbitrary data.
#include "crashreport/debuginfo/debug_info_map.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzing::readAndLookUp<crashtrap::TCTDebugInfoMap>(data, size, ".map");
}
