// libFuzzer target: the .jdbg reader (TCTDebugInfoJedy) on arbitrary data.
#include "crashreport/debuginfo/debug_info_jedy.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzing::readAndLookUp<crashtrap::TCTDebugInfoJedy>(data, size, ".jdbg");
}
