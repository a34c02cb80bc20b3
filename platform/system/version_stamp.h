#pragma once

// The program's version, compiled into the executable as a stamp that can be read back from any
// file ("major.minor.release.build"), in place of version resources. Thread-safe.

#include <optional>
#include <string>

namespace platform {

// Our own version. Calling it also keeps the stamp in the executable.
std::string programVersion();

// The version stamped into the file at path; nothing when the file has none or cannot be read.
std::optional<std::string> readVersionStamp(const std::string &path);

} // namespace platform
