/*
 * Feeds lists of crash times to TAutoCrashTimes and checks that Due compares the span of the
 * latest crashes with the given minutes.
 */
#include "crashreport/process/auto_crash.h"

#include <gtest/gtest.h>

#include <vector>

namespace crashtrap {
namespace {

TEST(AutoCrashTest, DueWhenTheCountFallsWithinTheMinutes)
{
    struct Case {
        const char *name;
        std::vector<std::time_t> times;
        bool due;
    };
    // Gives n times from 1000 on. Ten of them 6 seconds apart span 9 * 6 = 54 seconds and are due;
    // 7 seconds apart they span 63 and are not.
    const auto every = [](int n, int seconds) {
        std::vector<std::time_t> t;
        for (int i = 0; i < n; ++i)
            t.push_back(1000 + i * seconds);
        return t;
    };
    const Case cases[] = {
        {"nine within a minute", every(9, 1), false},
        {"ten within a minute", every(10, 1), true},
        {"ten within 54 seconds", every(10, 6), true},
        {"ten spread over more than a minute", every(10, 7), false},
        {"thirty, the last ten quick",
         [&] {
             // The twenty slow times end at 2900; they must not hide the ten from 5000 to 5009.
             std::vector<std::time_t> t = every(20, 100);
             for (int i = 0; i < 10; ++i)
                 t.push_back(5000 + i);
             return t;
         }(),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAutoCrashTimes times;
        for (std::time_t when : c.times)
            times.Add(when, 10);
        EXPECT_EQ(times.Due(10, 1), c.due);
    }
    TAutoCrashTimes none;
    none.Add(1000, 0);
    EXPECT_FALSE(none.Due(0, 1)) << "a count of 0 never triggers";
}

} // namespace
} // namespace crashtrap
