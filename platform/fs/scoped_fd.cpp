#include "platform/fs/scoped_fd.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::int64_t ScopedFd::readAt(void *buffer, std::size_t size, std::int64_t offset) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, static_cast<char *>(buffer) + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool ScopedFd::writeAt(const void *buffer, std::size_t size, std::int64_t offset) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, static_cast<const char *>(buffer) + done, size - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ScopedFd::writeAll(const void *buffer, std::size_t size) const
{
    const char *data = static_cast<const char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t ScopedFd::size() const
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}

} // namespace platform
