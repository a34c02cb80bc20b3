#include "crashreport/core/system_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace crashtrap {
namespace {

class ScopedZone {
public:
    explicit ScopedZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            old_ = old, had_ = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone()
    {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(SystemTextsTest, InternetDateInSeveralZones)
{
    const std::time_t when = 1796202307; // 2026-12-02 09:05:07 UTC
    struct Case {
        const char *zone, *expected;
    } cases[] = {
        {"UTC", "Wed, 2 Dec 2026 09:05:07 +0000"},
        {"Asia/Kolkata", "Wed, 2 Dec 2026 14:35:07 +0530"},
        {"Asia/Kathmandu", "Wed, 2 Dec 2026 14:50:07 +0545"},
        {"America/New_York", "Wed, 2 Dec 2026 04:05:07 -0500"},
    };
    for (const auto &c : cases) {
        ScopedZone zone(c.zone);
        EXPECT_EQ(InternetDate(when), c.expected) << c.zone;
    }
}

TEST(SystemTextsTest, ReportTime)
{
    std::tm t {};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 3;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    EXPECT_EQ(FormatReportTime(t), "2026-01-03 04:05:06");
}

TEST(SystemTextsTest, DurationTable)
{
    struct Case {
        long long seconds;
        const char *expected;
    } cases[] = {
        {0, "0 seconds"},
        {1, "1 second"},
        {61, "1 minute, 1 second"},
        {3600, "1 hour, 0 minutes, 0 seconds"},
        {90061, "1 day, 1 hour, 1 minute, 1 second"},
        {2 * 86400 + 2 * 3600 + 2 * 60 + 2, "2 days, 2 hours, 2 minutes, 2 seconds"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), c.expected) << c.seconds;
}

TEST(SystemTextsTest, SystemQueriesAnswer)
{
    EXPECT_FALSE(OperatingSystemName().empty());
    EXPECT_FALSE(CurrentUserName().empty());
}

} // namespace
} // namespace crashtrap
