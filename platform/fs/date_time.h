#pragma once

// Date-times as the program stores and compares them: days since 1899-12-30 00:00 as a double, the
// fraction being the time of day (one second is 1/86400). They hold local time. Pure functions,
// thread-safe.

#include <cstdint>

namespace platform {

using DateTime = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Nothing is checked: callers validate the parts first (see validDateTimeParts).
DateTime encodeDateTime(const DateTimeParts &parts);
DateTimeParts decodeDateTime(DateTime value);
bool validDateTimeParts(const DateTimeParts &parts);

// The current local time.
DateTime nowDateTime();

// Seconds since 1970-01-01 UTC (with fraction) to local date-time and back, through the time zone
// rules of the moment meant.
DateTime localDateTimeFromUnix(double unixSeconds);
double unixFromLocalDateTime(DateTime value);

} // namespace platform
