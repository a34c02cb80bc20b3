#include "crashreport/process/auto_crash.h"

namespace crashtrap {

void TAutoCrashTimes::Add(std::time_t when, int count)
{
    times_.push_back(when);
    while (!times_.empty() && static_cast<int>(times_.size()) > count)
        times_.pop_front();
}

bool TAutoCrashTimes::Due(int count, int minutes) const
{
    return count > 0 && static_cast<int>(times_.size()) == count &&
           times_.back() - times_.front() <= static_cast<std::time_t>(minutes) * 60;
}

} // namespace crashtrap
