#pragma once

// The name rules of the address lookup. Pure functions; any thread.

#include <string>

namespace crashtrap {

struct TCrashStackEntry;

// A debug source's qualified name ("Class.Procedure", "Unit.Class.Procedure") into class and
// procedure; a first part equal to the unit's name without extension is not a class.
void SplitQualifiedName(const std::string &qualified, const std::string &unitName, TCrashStackEntry &entry);

// A symbol-table function name into unit, class and procedure, raising the entry's kind to 2 or 3
// when the name tells that much: Itanium-mangled names ("_Z..."), "@Unit@Class@Method$..." names,
// dotted names and plain names.
void ParseFunctionName(const std::string &name, TCrashStackEntry &entry);

} // namespace crashtrap
