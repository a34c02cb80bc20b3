#pragma once

// ScopedFd owns one file descriptor (a file or a socket) and closes it when it goes. A negative
// descriptor stands for none. Movable, not copyable; one owner at a time, any thread. It only ever calls
// close(2): safe in a signal handler and in a forked child (no allocation, no exceptions). A descriptor
// meant to outlive its owner is handed over with release().

#include <unistd.h>
#include <utility>

namespace crashtrap {

class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) noexcept : fd_(fd) {}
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

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    // Hands the descriptor to the caller, who closes it or leaves it open on purpose.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the one held and takes fd.
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0 && fd_ != fd)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now, for callers that check the result (a write is only safe once close succeeded): false
    // with errno set when close failed; the descriptor is gone either way. True when none was held.
    bool close() noexcept { return !valid() || ::close(release()) == 0; }

private:
    int fd_;
};

} // namespace crashtrap
