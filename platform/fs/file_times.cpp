#include "platform/fs/file_times.h"

#include "platform/diag/problem_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t unixEpochInFileTime = 116444736000000000LL;
constexpr std::int64_t ticksPerSecond = 10000000;

} // namespace

FileTime fileTimeFromTimespec(const timespec &ts)
{
    std::int64_t ticks =
        static_cast<std::int64_t>(ts.tv_sec) * ticksPerSecond + ts.tv_nsec / 100 + unixEpochInFileTime;
    return ticks < 0 ? 0 : static_cast<FileTime>(ticks);
}

timespec timespecFromFileTime(FileTime value)
{
    std::int64_t ticks = static_cast<std::int64_t>(value) - unixEpochInFileTime;
    std::int64_t seconds = ticks / ticksPerSecond;
    std::int64_t rest = ticks % ticksPerSecond;
    if (rest < 0) {
        rest += ticksPerSecond;
        --seconds;
    }
    return timespec {static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

DateTime localDateTimeFromFileTime(FileTime value)
{
    timespec ts = timespecFromFileTime(value);
    return localDateTimeFromUnix(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}

FileTime fileTimeFromLocalDateTime(DateTime value)
{
    double seconds = unixFromLocalDateTime(value);
    double whole = std::floor(seconds);
    return fileTimeFromTimespec(timespec {
        static_cast<time_t>(whole), static_cast<long>(std::llround((seconds - whole) * 1000.0)) * 1000000});
}

std::optional<FileTimes> readFileTimes(const std::string &path)
{
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    auto fromStatx = [](const statx_timestamp &t) {
        return fileTimeFromTimespec(timespec {static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
    };
    FileTimes times;
    times.creation = fromStatx((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    times.lastAccess = fromStatx(st.stx_atime);
    times.lastWrite = fromStatx(st.stx_mtime);
    return times;
}

bool writeFileTimes(const std::string &path, FileTime lastAccess, FileTime lastWrite)
{
    timespec times[2] = {timespecFromFileTime(lastAccess), timespecFromFileTime(lastWrite)};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        logProblem("writeFileTimes(" + path + "): " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace platform
