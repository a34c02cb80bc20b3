#pragma once

// The time the program was linked, stamped into the executable after every link (see
// ferlio_stamp_link_time in cmake/Ferlio.cmake) in a section of its own, .ferlio_linktime, beside the
// version stamp: a marker and the seconds since the epoch in decimal, blank-padded to 32 bytes. A
// copied or upgraded program still names its build, where the file's time would name the copy.
// Thread-safe.

#include <cstddef>
#include <ctime>

namespace platform {

inline constexpr std::size_t kLinkTimeStampBytes = 32;

// The stamped link time; 0 when the executable was not stamped. Calling it also keeps the stamp.
std::time_t programLinkTime();

} // namespace platform
