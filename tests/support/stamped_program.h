#pragma once

// Programs with a version stamp of the tests' choosing: a copy of a small real program whose stamp
// section holds the given version. Running it records its arguments (FERLIO_ARGS_RECORD, see
// args_recorder/main.cpp).

#include <string>

namespace ferlio::test {

// The program's bytes with version in its stamp section.
std::string StampedProgram(const std::string &version);

// The bytes of any 64-bit ELF file that has a stamp section, restamped; "" when it has none.
std::string Restamped(std::string program, const std::string &version);

} // namespace ferlio::test
