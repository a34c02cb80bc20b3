#include "platform/net/ftp_listing.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace platform {

namespace {

int monthIndex(const std::string &name)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() != 3)
        return -1;
    for (int i = 0; i < 12; ++i)
        if (strncasecmp(name.c_str(), months[i], 3) == 0)
            return i;
    return -1;
}

std::int64_t utcSeconds(int year, int month, int day, int hour, int minute)
{
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&parts));
}

std::optional<std::int64_t> unixLine(const std::vector<std::string> &f, std::time_t now)
{
    // perms links owner group size month day time-or-year name...
    if (f.size() < 9 || f[0].size() < 10)
        return std::nullopt;
    for (std::size_t i = 3; i + 2 < f.size(); ++i) {
        const int month = monthIndex(f[i]);
        int day = 0;
        if (month < 0 || std::sscanf(f[i + 1].c_str(), "%d", &day) != 1 || day < 1 || day > 31)
            continue;
        int a = 0, b = 0;
        std::tm nowParts {};
        gmtime_r(&now, &nowParts);
        if (std::sscanf(f[i + 2].c_str(), "%d:%d", &a, &b) == 2) {
            std::int64_t t = utcSeconds(nowParts.tm_year + 1900, month, day, a, b);
            // Listings leave the year out for the last six months: a date ahead of now is last year's.
            if (t > static_cast<std::int64_t>(now) + 86400)
                t = utcSeconds(nowParts.tm_year + 1899, month, day, a, b);
            return t;
        }
        if (std::sscanf(f[i + 2].c_str(), "%d", &a) == 1 && a > 1900)
            return utcSeconds(a, month, day, 0, 0);
    }
    return std::nullopt;
}

std::optional<std::int64_t> dosLine(const std::vector<std::string> &f)
{
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    char half[3] = {};
    if (f.size() < 4 || std::sscanf(f[0].c_str(), "%d-%d-%d", &month, &day, &year) != 3 ||
        std::sscanf(f[1].c_str(), "%d:%d%2s", &hour, &minute, half) < 2)
        return std::nullopt;
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    if (strcasecmp(half, "PM") == 0 && hour < 12)
        hour += 12;
    if (strcasecmp(half, "AM") == 0 && hour == 12)
        hour = 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    return utcSeconds(year, month - 1, day, hour, minute);
}

} // namespace

std::optional<std::int64_t> ftpListingTime(const std::string &listing, std::time_t now)
{
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (fields.empty())
            continue;
        if (auto t = unixLine(fields, now))
            return t;
        if (auto t = dosLine(fields))
            return t;
    }
    return std::nullopt;
}

} // namespace platform
