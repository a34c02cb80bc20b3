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
    return std::fabs(value - std::trunc(value));
}

bool IsSameTimeOfDay(DateTime a, DateTime b)
{
    const DateTime difference = std::fabs(TimeOfDay(a) - TimeOfDay(b));
    return std::min(difference, 1 - difference) < kTimeTolerance;
}

} // namespace ferlio
