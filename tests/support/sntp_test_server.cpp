#include "tests/support/sntp_test_server.h"

#include <arpa/inet.h>
#include <cmath>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ferlio::test {

SntpTestServer::SntpTestServer(Responder responder) : responder_(std::move(responder))
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("SNTP test server: no socket");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SntpTestServer::~SntpTestServer()
{
    stopping_ = true;
    thread_.join();
    ::close(fd_);
}

void SntpTestServer::serve()
{
    while (!stopping_) {
        pollfd waiting {fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        char buffer[1024];
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&peer), &length);
        if (got < 0)
            continue;
        ++requests_;
        for (const std::string &datagram : responder_(std::string(buffer, static_cast<std::size_t>(got))))
            ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&peer), length);
    }
}

uint64_t SntpTestServer::timestampAt(const std::string &datagram, std::size_t offset)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < 8 && offset + i < datagram.size(); ++i)
        value = value << 8 | static_cast<unsigned char>(datagram[offset + i]);
    return value;
}

void SntpTestServer::setTimestampAt(std::string &datagram, std::size_t offset, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        datagram[offset + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

std::string SntpTestServer::reply(const std::string &request, double unixSeconds)
{
    std::string datagram(48, '\0');
    datagram[0] = static_cast<char>(4 << 3 | 4);
    datagram[1] = 2;
    datagram.replace(12, 4, "\x7f\0\0\x01", 4);
    double ntp = unixSeconds + 2208988800.0;
    if (ntp >= 4294967296.0)
        ntp -= 4294967296.0;
    double whole = std::floor(ntp);
    uint64_t stamp = static_cast<uint64_t>(whole) << 32 | static_cast<uint64_t>((ntp - whole) * 4294967296.0);
    setTimestampAt(datagram, 24, timestampAt(request, 40));
    setTimestampAt(datagram, 32, stamp);
    setTimestampAt(datagram, 40, stamp);
    return datagram;
}

} // namespace ferlio::test
