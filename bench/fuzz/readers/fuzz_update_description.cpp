// libFuzzer target: the update description a server hands out.
#include "fuzz_folder.h"
#include "update/update_description.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ferlio::TUpdateDescription description(fuzzing::bytes(data, size));
    for (const char *section : {"set", "Data", "dll", "bin", "res", "sound", "Info", "ad"})
        for (const char *key : {"Ver", "Url", "MD5", "Size", "Mode", "count", "1"}) {
            description.ReadString(section, key);
            description.ReadInteger(section, key, 0);
        }
    const std::vector<int> entries = description.NumberedKeys("ad", INT_MAX);
    fuzzing::check(entries.size() <= size / 3, "entries are bounded by the text");
    return 0;
}
