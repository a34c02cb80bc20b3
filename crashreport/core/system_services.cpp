/*
 * Answers from the C library and POSIX where Linux has a counterpart, and with fixed or unchanged
 * values where it has none. Nothing is cached, so a changed clock, zone or host name shows at the
 * next call.
 */
#include "crashreport/core/system_services.h"

#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace crashtrap {

namespace {

constexpr double kUnixEpochInDelphiDays = 25569.0;

} // namespace

std::string ReadRegistryString(std::string_view, std::string_view, std::string_view)
{
    return {};
}

std::string ExpandShortPath(std::string_view path)
{
    return std::string(path);
}

int TimeZoneOffsetHours()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // Halves round away from zero: 19800 s is 5.5 hours and gives 6.
    return static_cast<int>(std::lround(local.tm_gmtoff / 3600.0));
}

double FileDate(const std::string &fileName)
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0)
        return 0;
    std::tm local {};
    localtime_r(&st.st_mtime, &local);
    // Uses the zone offset in force at the file's own time, not today's: 43200 s at UTC+1 becomes
    // 46800 s, which gives 25569.5417.
    const double localSeconds = static_cast<double>(st.st_mtime) + static_cast<double>(local.tm_gmtoff);
    return kUnixEpochInDelphiDays + localSeconds / 86400.0;
}

int DefaultCharset()
{
    return 0;
}

std::string HostComputerName()
{
    // The last byte is withheld from the call and stays zero, so the text is always terminated.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string host(name);
    host = host.substr(0, host.find('.'));
    return host.substr(0, 15);
}

} // namespace crashtrap
