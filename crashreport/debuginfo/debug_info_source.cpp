/*
 * Holds what the debug information readers share: working out the code base that AddressToOffset
 * subtracts, and finding and loading files beside a module.
 */
#include "crashreport/debuginfo/debug_info_source.h"

#include "crashreport/debuginfo/elf_sections.h"

#include <fstream>
#include <iterator>

namespace crashtrap {

TCTDebugInfoSource::TCTDebugInfoSource(const TCTModuleRef &module) : module_(module)
{
    // Without a ".text" address codeBase_ keeps its default of 0x1000.
    uint64_t textAddress = 0;
    if (ElfSectionAddress(module.fileName, ".text", textAddress))
        codeBase_ = textAddress;
}

std::string ChangeFileExt(const std::string &fileName, const std::string &extension)
{
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/opt/app.d/tool" with ".map" gives
    // "/opt/app.d/tool.map", while "lib.so.1" gives "lib.so.map".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + extension;
    return fileName.substr(0, dot) + extension;
}

bool LoadWholeFile(const std::string &fileName, std::string &data)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as loaded, so callers have to judge the contents themselves.
    return !in.bad();
}

} // namespace crashtrap
