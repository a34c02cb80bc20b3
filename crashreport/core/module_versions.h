#pragma once

// File versions of modules, which ELF files do not carry: the program tells its own (from its version
// stamp) at start, with its link time; a shared library's comes from the numbers after ".so." in its real
// file name. Both as four numbers joined by "." ("1.2.3.0"); empty when unknown. Any thread.

#include <ctime>
#include <string>

namespace crashtrap {

void SetProgramVersion(const std::string &version);
std::string ProgramVersion();
// The maker the program names in its version data ("Company" of a report); empty when it names none.
void SetProgramCompany(const std::string &company);
std::string ProgramCompany();

// When the program was linked, as it tells at start (its stamp); 0 when it does not.
void SetProgramLinkTime(std::time_t linked);
std::time_t ProgramLinkTime();

// The program's version for the program's file, else the library's from its name.
std::string ModuleFileVersion(const std::string &fileName, const std::string &programFileName);

} // namespace crashtrap
