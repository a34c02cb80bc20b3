// Shared by the debug-reader fuzz targets: each input becomes the data file beside a module in a
// private temporary folder, then the source is opened and asked about addresses taken from the input.
#pragma once

#include "crashreport/debuginfo/debug_info_source.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzzing {

// A private folder, removed at exit; a plain buffer so that it outlives every static destructor.
inline char gFolder[] = "/tmp/crashtrap-fuzz.XXXXXX";

inline void removeFolder()
{
    for (const char *name : {"/module.map", "/module.jdbg", "/module.tds"})
        std::remove((std::string(gFolder) + name).c_str());
    rmdir(gFolder);
}

inline std::string folder()
{
    static const bool made = [] {
        if (!mkdtemp(gFolder))
            std::abort();
        std::atexit(removeFolder);
        return true;
    }();
    (void)made;
    return gFolder;
}

template <class Source> int readAndLookUp(const uint8_t *data, size_t size, const char *extension)
{
    const std::string module = folder() + "/module.dll";
    std::ofstream(folder() + "/module" + extension, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    auto source = crashtrap::TCTDebugInfoSource::Create<Source>({0x400000, module});
    if (!source->Valid())
        return 0;
    crashtrap::TCTDebugLookup result;
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        const uint32_t offset = data[i] | data[i + 1] << 8 | data[i + 2] << 16 | uint32_t(data[i + 3]) << 24;
        source->Lookup(0x401000 + (offset & 0xFFFFF), result);
    }
    for (uint32_t offset : {0u, 0x10u, 0x100u, 0x120u, 0x900u, 0x914u})
        source->Lookup(0x401000 + offset, result);
    return 0;
}

} // namespace fuzzing
