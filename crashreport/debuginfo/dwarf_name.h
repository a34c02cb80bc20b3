// The C++ name of a function's DWARF entry (a subprogram or an inlined call), demangled: its linkage
// name when it has one, else its name with "()" behind the namespaces that hold it (functions with
// internal linkage carry no linkage name). `cache`, when given, keeps names by declaring entry.
// Any thread, one cache per thread.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace crashtrap {

std::string QualifiedDieName(Dwarf_Die *die, std::unordered_map<uint64_t, std::string> *cache = nullptr);

} // namespace crashtrap
