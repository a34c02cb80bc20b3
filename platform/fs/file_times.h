#pragma once

// A file's times as the program stores them: FILETIME values (100-ns intervals since 1601-01-01
// UTC) and local date-times (see date_time.h). Linux keeps no settable creation time: a file's
// creation time is its birth time when the file system records one, else its last change time,
// and it cannot be set. Each function reports failure through its result. Thread-safe.

#include "platform/fs/date_time.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

using FileTime = std::uint64_t;

struct FileTimes {
    FileTime creation = 0;
    FileTime lastAccess = 0;
    FileTime lastWrite = 0;
};

FileTime fileTimeFromTimespec(const timespec &ts);
timespec timespecFromFileTime(FileTime value);
DateTime localDateTimeFromFileTime(FileTime value);
FileTime fileTimeFromLocalDateTime(DateTime value);

// Nothing when the file cannot be examined.
std::optional<FileTimes> readFileTimes(const std::string &path);
// Sets the last-access and last-write times. Returns false on failure, with a log line.
bool writeFileTimes(const std::string &path, FileTime lastAccess, FileTime lastWrite);

} // namespace platform
