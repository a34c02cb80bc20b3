// libFuzzer target: the .tds reader (TCTDebugInfoTD32) on arbitrary data.
#include "crashreport/debuginfo/debug_info_td32.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzing::readAndLookUp<crashtrap::TCTDebugInfoTD32>(data, size, ".tds");
}
