#include "platform/fs/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace platform {
namespace {

constexpr std::int64_t msPerDay = 86400000;

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int &year, int &month, int &day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

const std::int64_t epochOffsetDays = daysFromCivil(1899, 12, 30);

} // namespace

DateTime encodeDateTime(const DateTimeParts &p)
{
    std::int64_t days = daysFromCivil(p.year, p.month, p.day) - epochOffsetDays;
    double fraction = ((p.hour * 60.0 + p.minute) * 60.0 + p.second + p.millisecond / 1000.0) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight.
    return days >= 0 ? days + fraction : days - fraction;
}

DateTimeParts decodeDateTime(DateTime value)
{
    std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
    double fraction = std::fabs(value - static_cast<double>(days));
    std::int64_t ms = std::llround(fraction * msPerDay);
    if (ms >= msPerDay) {
        ms -= msPerDay;
        days += value >= 0 ? 1 : -1;
    }
    DateTimeParts p;
    civilFromDays(days + epochOffsetDays, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

bool validDateTimeParts(const DateTimeParts &p)
{
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1)
        return false;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    int last = monthDays[p.month - 1] + (p.month == 2 && leap ? 1 : 0);
    return p.day <= last && p.hour >= 0 && p.hour < 24 && p.minute >= 0 && p.minute < 60 && p.second >= 0 &&
           p.second < 60 && p.millisecond >= 0 && p.millisecond < 1000;
}

DateTime localDateTimeFromUnix(double unixSeconds)
{
    double whole = std::floor(unixSeconds);
    std::time_t t = static_cast<std::time_t>(whole);
    std::tm local {};
    localtime_r(&t, &local);
    DateTimeParts p {local.tm_year + 1900,
                     local.tm_mon + 1,
                     local.tm_mday,
                     local.tm_hour,
                     local.tm_min,
                     local.tm_sec,
                     static_cast<int>(std::llround((unixSeconds - whole) * 1000.0))};
    if (p.millisecond > 999)
        p.millisecond = 999;
    return encodeDateTime(p);
}

double unixFromLocalDateTime(DateTime value)
{
    DateTimeParts p = decodeDateTime(value);
    std::tm local {};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    local.tm_isdst = -1;
    return static_cast<double>(std::mktime(&local)) + p.millisecond / 1000.0;
}

DateTime nowDateTime()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return localDateTimeFromUnix(std::chrono::duration<double>(now).count());
}

} // namespace platform
