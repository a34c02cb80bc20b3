#pragma once

// File versions of modules, which ELF files do not carry: the program tells its own (from its version
// stamp) at start; a shared library's comes from the numbers after ".so." in its real file name.
// Both as four numbers joined by "." ("1.2.3.0"); empty when unknown. Any thread.

#include <string>

namespace crashtrap {

void SetProgramVersion(const std::string &version);
std::string ProgramVersion();

// The program's version for the program's file, else the library's from its name.
std::string ModuleFileVersion(const std::string &fileName, const std::string &programFileName);

} // namespace crashtrap
