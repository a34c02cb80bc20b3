#pragma once

// File access for tag edits. Each function returns false on failure, with a log line that starts
// with context; none throws.

#include "platform/fs/scoped_fd.h"

#include <cstdint>
#include <string>

namespace ferlio {

// Opens a regular file for reading.
bool OpenTagFileForReading(const std::string &path, platform::ScopedFd &fd, const std::string &context);
// Opens a regular file for reading and writing; a file without any write permission bit counts as
// read-only and is refused, even for root.
bool OpenTagFileForWriting(const std::string &path, platform::ScopedFd &fd, const std::string &context);
// Replaces the file by head followed by its own bytes from keepFrom to the end: written to a temporary
// file beside it (beside the linked file for a symbolic link), which then takes its place with the old
// mode bits. The old file stays as it was when anything fails.
bool ReplaceFileHead(const std::string &path, const platform::ScopedFd &source, const std::string &head,
                     std::int64_t keepFrom, const std::string &context);

} // namespace ferlio
