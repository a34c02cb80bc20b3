#pragma once

// The program's clock: the local date-time that the main timer, the plan tasks and the talking
// clock read. The program runs on the system clock; tests set a manual clock and move it, so that
// nothing waits for real time. Main thread, except that the talking clock reads it once at start.

#include "platform/fs/date_time.h"

#include <atomic>

namespace ferlio {

using platform::DateTime;

constexpr DateTime kOneSecond = 1.0 / 86400;
constexpr DateTime kOneMinute = 1.0 / 1440;
// Two times of day match when they differ by less than this.
constexpr DateTime kTimeTolerance = 2 * kOneSecond;

class TProgramClock {
public:
    virtual ~TProgramClock() = default;
    virtual DateTime Now() const = 0;
};

// The system's local time.
TProgramClock &SystemClock();

// A clock that only moves when told to. Any thread may read it.
class TManualClock : public TProgramClock {
public:
    explicit TManualClock(DateTime now = 0) : now_(now) {}
    DateTime Now() const override { return now_.load(); }
    void Set(DateTime now) { now_.store(now); }
    void AdvanceSeconds(double seconds) { now_.store(now_.load() + seconds * kOneSecond); }

private:
    std::atomic<DateTime> now_;
};

// The time of day of a date-time (its fraction, to the millisecond), also for dates before
// 1899-12-30.
DateTime TimeOfDay(DateTime value);

// True when the times of day of a and b differ by less than kTimeTolerance; 23:59:59 and 00:00:00
// match, since a daily time just before midnight must not be missed by the wrap.
bool IsSameTimeOfDay(DateTime a, DateTime b);

} // namespace ferlio
