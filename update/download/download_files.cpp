/*
 * Does the downloaders' work on local files through system calls and reports failure by return
 * value. A download can look at the existing file, create the folder, then open, write and close a
 * DownloadFile, and set the file times last, since writing would change them again.
 */
#include "update/download/download_files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ferlio {

std::string DownloadContext(const char *pattern, const std::string &url)
{
    std::string result = pattern;
    // Only the first "%s" is replaced, and the pattern must contain one.
    result.replace(result.find("%s"), 2, url);
    return result;
}

void WaitWhileBusy(const std::atomic<int> &counter)
{
    while (counter.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

LocalFileState GetLocalFileState(const std::string &fileName)
{
    LocalFileState state;
    struct stat st {};
    // A folder or a device counts as missing, while a link to a regular file counts as that file.
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return state;
    state.exists = true;
    state.size = st.st_size;
    state.writeTime = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    return state;
}

bool CreateFileFolder(const std::string &fileName)
{
    const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    if (folder.empty())
        return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The answer comes from looking at the folder, because create_directories also returns false
    // when the folder already exists.
    return std::filesystem::is_directory(folder, error);
}

bool SetFileTimes(const std::string &fileName, std::int64_t unixSeconds)
{
    const timespec times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    return ::utimensat(AT_FDCWD, fileName.c_str(), times, 0) == 0;
}

bool DownloadFile::open(const std::string &fileName)
{
    fd_.reset(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd_.valid())
        error_ = "cannot create " + fileName + ": " + std::strerror(errno);
    return fd_.valid();
}

bool DownloadFile::write(const char *data, std::size_t size)
{
    if (fd_.writeAll(data, size))
        return true;
    error_ = std::string("cannot write: ") + std::strerror(errno);
    return false;
}

bool DownloadFile::close()
{
    // The result of closing a written file is part of whether it was written.
    const int fd = fd_.release();
    if (fd >= 0 && ::close(fd) != 0) {
        error_ = std::string("cannot close: ") + std::strerror(errno);
        return false;
    }
    return fd >= 0;
}

} // namespace ferlio
