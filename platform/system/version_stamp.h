#pragma once

// The program's version, compiled into the executable as a stamp ("major.minor.release.build") in
// a section of its own (.ferlio_version, a marker and the version in 64 bytes), in place of
// version resources. A stamp is read only from that section of a 64-bit ELF file, never by a
// search through a file's bytes. Thread-safe.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

inline constexpr std::size_t kVersionStampBytes = 64;

// Our own version. Calling it also keeps the stamp in the executable.
std::string programVersion();

// The version stamped into the file at path; nothing when the file is not a 64-bit ELF file with
// a stamp section holding a version, or cannot be read.
std::optional<std::string> readVersionStamp(const std::string &path);

// Where the stamp section's bytes lie in an ELF file's bytes: offset and size.
std::optional<std::pair<std::size_t, std::size_t>> versionStampSection(std::string_view file);

} // namespace platform
