#pragma once

// ScopedFd owns one file descriptor (files, sockets, pidfds) and closes it when it goes. A
// negative descriptor stands for none. Not copyable. Any thread.

#include <unistd.h>

namespace platform {

class ScopedFd {
public:
    explicit ScopedFd(int fd = -1) : fd_(fd) {}
    ~ScopedFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ScopedFd(const ScopedFd &) = delete;
    ScopedFd &operator=(const ScopedFd &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace platform
