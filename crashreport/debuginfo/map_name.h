// How a demangled C++ function name is written in a map file: without return type, parameter list
// and clone suffixes, without blanks, with "(" ")" written as "{" "}" (the map reader ends a name at a
// blank or "("), and with the last "::" written as "." so that class and method read as "Class.method".
// Pure function; any thread.
#pragma once

#include <string>

namespace crashtrap {

std::string MapSymbolName(const std::string &demangled);

} // namespace crashtrap
