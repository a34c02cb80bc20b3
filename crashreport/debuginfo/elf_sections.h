// Small reads from an ELF file's section headers (through libelf). Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace crashtrap {

// The address of the named section; false when the file is not ELF or has no such section.
bool ElfSectionAddress(const std::string &fileName, const char *section, uint64_t &address);

// The bytes of the named section; false when the file is not ELF, has no such section or it is empty.
bool ElfSectionData(const std::string &fileName, const char *section, std::string &data);

} // namespace crashtrap
