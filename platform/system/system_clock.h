#pragma once

// Setting the computer's clock, through systemd-timedated (SetTime, absolute, interactive so that
// polkit may ask), in place of SetSystemTime. Tests install a handler so that the machine's clock
// is never changed. Main thread (the call waits for timedated's answer).

#include <cstdint>
#include <functional>

namespace platform {

// True when timedated set the clock to the given time (microseconds since 1970-01-01 UTC).
// Returns false when it refused (no privilege, automatic time synchronisation on, no timedated),
// with a log line.
bool setSystemTime(int64_t unixMicroseconds);

// Replaces the timedated call (tests); an empty handler restores it.
void setSystemTimeHandler(std::function<bool(int64_t unixMicroseconds)> handler);

} // namespace platform
