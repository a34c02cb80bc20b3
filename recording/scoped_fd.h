#pragma once

// Owns one file descriptor; closes it on destruction. Positional reads and writes that retry on
// interruption and short transfers.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ferlio {

class ScopedFd {
public:
    ScopedFd() = default;
    explicit ScopedFd(int fd) : fd_(fd) {}
    ScopedFd(ScopedFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ScopedFd &operator=(ScopedFd &&other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ScopedFd(const ScopedFd &) = delete;
    ScopedFd &operator=(const ScopedFd &) = delete;
    ~ScopedFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }

    // Bytes read at offset: fewer than size only at the end of the file; -1 on error (errno set).
    std::int64_t readAt(void *buffer, std::size_t size, std::int64_t offset) const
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

    // True when all size bytes were written at offset.
    bool writeAt(const void *buffer, std::size_t size, std::int64_t offset) const
    {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pwrite(fd_, static_cast<const char *>(buffer) + done, size - done, offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The file's size, or -1 on error.
    std::int64_t size() const
    {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }

private:
    int fd_ = -1;
};

} // namespace ferlio
