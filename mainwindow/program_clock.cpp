#include "mainwindow/program_clock.h"

#include <algorithm>
#include <cmath>

namespace ferlio {
namespace {

class TSystemClock : public TProgramClock {
public:
    DateTime Now() const override { return platform::nowDateTime(); }
};

} // namespace

TProgramClock &SystemClock()
{
    static TSystemClock clock;
    return clock;
}

DateTime TimeOfDay(DateTime value)
{
    // To whole milliseconds: the fraction of a large day count is not exact, and a tick exactly at
    // a task's end must see that end.
    constexpr double msPerDay = 86400000.0;
    return std::round(std::fabs(value - std::trunc(value)) * msPerDay) / msPerDay;
}

bool IsSameTimeOfDay(DateTime a, DateTime b)
{
    // In whole milliseconds, so that exactly two seconds apart never matches.
    constexpr long long msPerDay = 86400000;
    const long long difference = std::llround(std::fabs(TimeOfDay(a) - TimeOfDay(b)) * msPerDay);
    return std::min(difference, msPerDay - difference) < std::llround(kTimeTolerance * msPerDay);
}

} // namespace ferlio
