#include "platform/net/sntp_client.h"

#include "platform/fs/scoped_fd.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <time.h>

namespace platform {
namespace {

constexpr double kNtpToUnix = 2208988800.0; // 1900-01-01 to 1970-01-01
constexpr double kEra = 4294967296.0;
constexpr std::size_t kHeaderBytes = 48;
constexpr int kMode = 3, kServerMode = 4, kVersion = 4;

double unixNow()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

uint64_t readTimestamp(const unsigned char *p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | p[i];
    return value;
}

void writeTimestamp(unsigned char *p, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        p[i] = static_cast<unsigned char>(value);
}

SntpResult failure(SntpResult::Status status, std::string detail)
{
    SntpResult result;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Judges a datagram that answers our request (its originate timestamp already matched).
SntpResult judge(const unsigned char *reply, double sentUnix, double arrivedUnix)
{
    int leap = reply[0] >> 6, version = reply[0] >> 3 & 7, mode = reply[0] & 7, stratum = reply[1];
    if (mode != kServerMode)
        return failure(SntpResult::Status::BadReply, "mode " + std::to_string(mode));
    if (version < 3 || version > 4)
        return failure(SntpResult::Status::BadReply, "version " + std::to_string(version));
    if (stratum == 0) {
        std::string code(reinterpret_cast<const char *>(reply + 12), 4);
        return failure(SntpResult::Status::KissOfDeath, code.substr(0, code.find('\0')));
    }
    if (stratum > 15 || leap == 3)
        return failure(SntpResult::Status::BadReply, "server not synchronised");
    uint64_t received = readTimestamp(reply + 32), transmitted = readTimestamp(reply + 40);
    if (transmitted == 0)
        return failure(SntpResult::Status::ZeroTime, "transmit time 0");
    double t3 = unixFromNtp(transmitted);
    double t2 = received != 0 ? unixFromNtp(received) : t3;
    double offset = ((t2 - sentUnix) + (t3 - arrivedUnix)) / 2;
    SntpResult result;
    result.status = SntpResult::Status::Ok;
    result.localUnixSeconds = arrivedUnix;
    result.serverUnixSeconds = arrivedUnix + offset;
    return result;
}

SntpResult askAddress(const addrinfo &address, std::chrono::steady_clock::time_point deadline)
{
    ScopedFd socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
    if (!socket.valid() || ::connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0)
        return failure(SntpResult::Status::NetworkError, std::strerror(errno));

    std::array<unsigned char, kHeaderBytes> request {};
    request[0] = kVersion << 3 | kMode;
    double sentUnix = unixNow();
    // The low fraction bits are random, so that a forged answer cannot guess the timestamp.
    uint64_t stamp = ntpFromUnix(sentUnix) ^ (std::random_device {}() & 0xFFFFu);
    writeTimestamp(request.data() + 40, stamp);
    if (::send(socket.get(), request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
        return failure(SntpResult::Status::NetworkError, std::strerror(errno));

    for (;;) {
        pollfd waiting {socket.get(), POLLIN, 0};
        int ready = ::poll(&waiting, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return failure(SntpResult::Status::TimedOut, "no answer");
        std::array<unsigned char, 1024> reply {};
        ssize_t got = ::recv(socket.get(), reply.data(), reply.size(), 0);
        double arrivedUnix = unixNow();
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return failure(SntpResult::Status::NetworkError, std::strerror(errno));
        }
        if (static_cast<std::size_t>(got) < kHeaderBytes)
            return failure(SntpResult::Status::BadReply, "short reply of " + std::to_string(got) + " bytes");
        if (readTimestamp(reply.data() + 24) != stamp)
            continue; // not an answer to our request
        return judge(reply.data(), sentUnix, arrivedUnix);
    }
}

} // namespace

uint64_t ntpFromUnix(double unixSeconds)
{
    double ntp = unixSeconds + kNtpToUnix;
    if (ntp >= kEra)
        ntp -= kEra;
    auto seconds = static_cast<uint64_t>(ntp);
    auto fraction = static_cast<uint64_t>((ntp - static_cast<double>(seconds)) * kEra);
    return seconds << 32 | (fraction & 0xFFFFFFFFu);
}

double unixFromNtp(uint64_t ntp)
{
    double seconds = static_cast<double>(ntp >> 32);
    if ((ntp >> 63) == 0)
        seconds += kEra; // era 1: 2036-02-07 and later
    return seconds - kNtpToUnix + static_cast<double>(ntp & 0xFFFFFFFFu) / kEra;
}

SntpResult querySntp(const std::string &host, uint16_t port, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (host.empty())
        return failure(SntpResult::Status::HostNotFound, "no host");
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (error != 0)
        return failure(SntpResult::Status::HostNotFound, host + ": " + gai_strerror(error));
    SntpResult result = failure(SntpResult::Status::HostNotFound, host + ": no address");
    for (addrinfo *address = found; address; address = address->ai_next) {
        result = askAddress(*address, deadline);
        if (result.status != SntpResult::Status::NetworkError || remainingMs(deadline) == 0)
            break;
    }
    ::freeaddrinfo(found);
    return result;
}

} // namespace platform
