/*
 * Builds display texts from the C library's time functions, the os-release file, uname and the
 * account database. The two account queries share one lookup that fills an entry and a buffer
 * owned by the caller. Formatting uses fixed English names and no locale, so the texts are the
 * same on every system.
 */
#include "crashreport/core/system_texts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace crashtrap {

namespace {

// The entry's pointers lead into the buffer, so it must outlive every use of them. An unknown user
// is reported as success with a null result, hence the second test. The effective user is asked
// for.
bool userEntry(passwd &entry, std::vector<char> &buffer)
{
    buffer.resize(16384);
    passwd *found = nullptr;
    return ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
}

} // namespace

std::string FormatReportTime(const std::tm &time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

std::string InternetDate(std::time_t when)
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t {};
    if (!::localtime_r(&when, &t))
        return {};
    // Half- and quarter-hour zones keep their minutes (whole hours only would misstate them).
    const long offset = t.tm_gmtoff / 60;
    // The sign is split off first, because the remainder of a negative number is negative too:
    // -12600 s is -210 minutes, magnitude 210, and prints as -0330.
    const long magnitude = offset < 0 ? -offset : offset;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld%02ld", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    char text[96];
    std::snprintf(text, sizeof text, "%s, %d %s %d %0.2d:%0.2d:%0.2d %s", days[t.tm_wday], t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, zone);
    return text;
}

std::string FormatDuration(long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    const long long parts[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
    static const char *const names[] = {"day", "hour", "minute", "second"};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Once a unit has been written, later zeros are kept: 3600 gives "1 hour, 0 minutes, 0
        // seconds". The seconds are never skipped, so 0 and negative input give "0 seconds".
        if (text.empty() && parts[i] == 0 && i < 3)
            continue;
        char piece[64];
        std::snprintf(piece, sizeof piece, i < 3 ? "%lld %s, " : "%lld %s", parts[i],
                      (std::string(names[i]) + (parts[i] == 1 ? "" : "s")).c_str());
        text += piece;
    }
    return text;
}

std::string OperatingSystemName()
{
    std::string name;
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=". The loop reads on, so the last such line wins.
            name = line.substr(12);
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
                name.back() == name.front())
                name = name.substr(1, name.size() - 2);
        }
    utsname u {};
    if (::uname(&u) == 0)
        name += (name.empty() ? "" : " ") + std::string(u.sysname) + " " + u.release;
    return name;
}

std::string CurrentUserName()
{
    passwd entry {};
    std::vector<char> buffer;
    // The result is copied into a string before the buffer goes away.
    return userEntry(entry, buffer) && entry.pw_name ? entry.pw_name : "";
}

std::string RegisteredOwner()
{
    passwd entry {};
    std::vector<char> buffer;
    if (!userEntry(entry, buffer) || !entry.pw_gecos)
        return {};
    const std::string gecos = entry.pw_gecos;
    // The account's comment field holds several parts separated by commas, the full name first;
    // without a comma the whole field is taken.
    return gecos.substr(0, gecos.find(','));
}

} // namespace crashtrap
