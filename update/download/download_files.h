#pragma once

// File steps shared by the downloaders. Times are Unix seconds (UTC); Linux has no settable
// creation time, so "the file's three times" are its access and write times. Nothing throws.

#include "platform/fs/scoped_fd.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ferlio {

struct LocalFileState {
    bool exists = false;
    std::int64_t size = -1; // -1 when missing
    double writeTime = 0;   // seconds with their fraction; 0 when missing
};

// The class name that download failures are logged under.
inline constexpr const char *DownloadErrorClass = "EDownloadError";

// A log context with "%s" replaced by the location.
std::string DownloadContext(const char *pattern, const std::string &url);

// Counts a call in progress, for the destructors' wait.
class BusyScope {
public:
    explicit BusyScope(std::atomic<int> &counter) : counter_(counter) { ++counter_; }
    ~BusyScope() { --counter_; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    std::atomic<int> &counter_;
};

// Sleeps 10 ms at a time until no call is in progress.
void WaitWhileBusy(const std::atomic<int> &counter);

LocalFileState GetLocalFileState(const std::string &fileName);

// Creates the folder of fileName with all missing parents. Returns false on failure.
bool CreateFileFolder(const std::string &fileName);

// Sets access and write time. Returns false on failure.
bool SetFileTimes(const std::string &fileName, std::int64_t unixSeconds);

// Writes bytes to a new file as they arrive; the file is complete only after a successful close().
// Moves, never copies: one owner closes the file.
class DownloadFile {
public:
    DownloadFile() = default;
    DownloadFile(DownloadFile &&) noexcept = default;
    DownloadFile &operator=(DownloadFile &&) noexcept = default;
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    // Creates or truncates the file. Returns false on failure, with errorText() set.
    bool open(const std::string &fileName);
    bool write(const char *data, std::size_t size);
    // False when no file is open or closing it failed: then what was written may be lost.
    bool close();
    const std::string &errorText() const { return error_; }

private:
    platform::ScopedFd fd_;
    std::string error_;
};

} // namespace ferlio
