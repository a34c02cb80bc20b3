#pragma once

// The modification time in a detailed FTP listing (LIST) of one file: Unix "ls -l" lines, with a
// time of day (this year, or last year when that would lie in the future) or with a year, and
// MS-DOS lines ("12-31-25  02:41PM  5 name"). Times are read as UTC and returned as Unix seconds.
// Nothing when the listing has no line in either form.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace platform {

std::optional<std::int64_t> ftpListingTime(const std::string &listing, std::time_t now);

} // namespace platform
