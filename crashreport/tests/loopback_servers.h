#pragma once

// Tiny scripted servers on 127.0.0.1 and an ephemeral port for the delivery tests: a TCP server that
// runs a handler per connection, and a UDP server that answers each datagram through a responder.
// Both stop and join their thread in the destructor.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace crashtrap::test {

inline int BindLoopback(int type, uint16_t &port)
{
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

inline bool SendAll(int fd, const std::string &text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// One line up to LF (included); empty when the peer closed or nothing came within 5 s.
inline std::string ReadLine(int fd)
{
    std::string line;
    char c;
    pollfd watch {fd, POLLIN, 0};
    while (::poll(&watch, 1, 5000) > 0 && ::recv(fd, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

class TcpScriptServer {
public:
    explicit TcpScriptServer(std::function<void(int fd)> handler) : handler_(std::move(handler))
    {
        fd_ = BindLoopback(SOCK_STREAM, port_);
        ::listen(fd_, 4);
        thread_ = std::thread([this] {
            pollfd watch {fd_, POLLIN, 0};
            while (!stop_) {
                if (::poll(&watch, 1, 50) <= 0)
                    continue;
                int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                handler_(client);
                ::close(client);
                ++handled_;
            }
        });
    }
    ~TcpScriptServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // Connections whose handler ran and which were closed.
    int handled() const { return handled_; }

private:
    std::function<void(int)> handler_;
    std::atomic<int> handled_ {0};
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

class UdpScriptServer {
public:
    using Responder = std::function<std::string(const std::string &query)>; // empty: no answer

    explicit UdpScriptServer(Responder responder) : responder_(std::move(responder))
    {
        fd_ = BindLoopback(SOCK_DGRAM, port_);
        thread_ = std::thread([this] {
            pollfd watch {fd_, POLLIN, 0};
            while (!stop_) {
                if (::poll(&watch, 1, 50) <= 0)
                    continue;
                char buffer[2048];
                sockaddr_in from {};
                socklen_t length = sizeof from;
                ssize_t n =
                    ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
                if (n <= 0)
                    continue;
                std::string query(buffer, static_cast<std::size_t>(n));
                {
                    std::lock_guard lock(mutex_);
                    queries_.push_back(query);
                }
                std::string reply = responder_(query);
                if (!reply.empty())
                    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), length);
            }
        });
    }
    ~UdpScriptServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    std::vector<std::string> queries() const
    {
        std::lock_guard lock(mutex_);
        return queries_;
    }

private:
    Responder responder_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_ {false};
    mutable std::mutex mutex_;
    std::vector<std::string> queries_;
    std::thread thread_;
};

} // namespace crashtrap::test
