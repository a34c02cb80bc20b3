#pragma once

// Small file and text routines of the module data. Pure or file-system only, any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace crashtrap {

// The file's size in bytes; 0 when it is missing.
std::uint64_t GetFileSizeOf(const std::string &fileName);
// Deletes a file, making it writable first; false when it could not be deleted.
bool DeleteFileForce(const std::string &fileName);
// Kilobytes rounded to the nearest whole number (halves up), then " Kb": 1536 gives "2 Kb".
std::string SizeText(std::uint64_t bytes);
// The text up to its second "." followed by "x" ("7.2.32" gives "7.2.x"); unchanged with fewer dots.
std::string VersionTextX(std::string_view version);
// A path without a trailing "/" (the root "/" stays).
std::string PathText(std::string_view path);

} // namespace crashtrap
