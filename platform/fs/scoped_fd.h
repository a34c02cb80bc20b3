#pragma once

// ScopedFd owns one file descriptor (files, sockets, pidfds, pipes) and closes it when it goes. A
// negative descriptor stands for none. Movable, not copyable; one owner at a time, any thread. The
// transfers (readAt and the like) live in platform_fs.

#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <utility>

namespace platform {

class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) : fd_(fd) {}
    ~ScopedFd() { reset(); }
    ScopedFd(ScopedFd &&other) noexcept : fd_(other.release()) {}
    ScopedFd &operator=(ScopedFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ScopedFd(const ScopedFd &) = delete;
    ScopedFd &operator=(const ScopedFd &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor to the caller, who closes it (and may check close()'s result).
    int release() { return std::exchange(fd_, -1); }
    // Closes the one held and takes fd.
    void reset(int fd = -1)
    {
        if (fd_ >= 0 && fd_ != fd)
            ::close(fd_);
        fd_ = fd;
    }

    // Bytes read at offset: fewer than size only at the end of the file; -1 on error (errno set).
    std::int64_t readAt(void *buffer, std::size_t size, std::int64_t offset) const;
    // True when all size bytes were written at offset.
    bool writeAt(const void *buffer, std::size_t size, std::int64_t offset) const;
    // True when all size bytes were written at the current position.
    bool writeAll(const void *buffer, std::size_t size) const;
    // The file's size, or -1 on error.
    std::int64_t size() const;

private:
    int fd_;
};

} // namespace platform
