#pragma once

// A small SNTP server for tests on 127.0.0.1 and an ephemeral UDP port, with a thread of its own.
// For each request datagram a responder returns the datagrams to send back (none: stay silent), so
// tests can answer well, late, twice, forged or truncated. Thread-safe; the destructor stops the
// thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ferlio::test {

class SntpTestServer {
public:
    using Responder = std::function<std::vector<std::string>(const std::string &request)>;

    explicit SntpTestServer(Responder responder);
    ~SntpTestServer();
    SntpTestServer(const SntpTestServer &) = delete;
    SntpTestServer &operator=(const SntpTestServer &) = delete;

    uint16_t port() const { return port_; }
    int requestCount() const { return requests_.load(); }

    // A server's answer to request: version 4, mode 4, stratum 2, the request's transmit timestamp
    // as originate, and unixSeconds as receive and transmit time.
    static std::string reply(const std::string &request, double unixSeconds);
    // The NTP timestamp at byte offset of a datagram, and its replacement.
    static uint64_t timestampAt(const std::string &datagram, std::size_t offset);
    static void setTimestampAt(std::string &datagram, std::size_t offset, uint64_t value);

private:
    void serve();

    Responder responder_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::atomic<int> requests_ {0};
    std::thread thread_;
};

} // namespace ferlio::test
