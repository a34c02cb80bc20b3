#pragma once

// One SNTP request (RFC 4330) over UDP, in place of the network library's SNTP client. The reply
// counts only when it answers our request: a datagram whose originate timestamp differs from the
// transmit timestamp we sent is ignored and the wait goes on. An answer that is not a server's
// (mode), of an unknown version, shorter than a header, unsynchronised (leap indicator 3) or of a
// stratum above 15 is a bad reply; stratum 0 is a kiss-of-death (the server refuses). Blocking; any
// thread may call.

#include <cstdint>
#include <string>

namespace platform {

struct SntpResult {
    enum class Status { Ok, ZeroTime, KissOfDeath, BadReply, TimedOut, HostNotFound, NetworkError };
    Status status = Status::NetworkError;
    // Ok: the server's time at the reply's arrival (its transmit time corrected by half the round
    // trip), and our own clock at that moment, both in seconds since 1970-01-01 UTC.
    double serverUnixSeconds = 0;
    double localUnixSeconds = 0;
    std::string detail; // why it failed, for the log; the kiss code for a kiss-of-death
};

constexpr uint16_t kSntpPort = 123;

// Asks host (name or address) on port; waits at most timeoutMs for an answer to the request.
SntpResult querySntp(const std::string &host, uint16_t port, int timeoutMs);

// The NTP timestamp (seconds since 1900 in the high 32 bits, fraction in the low) of a Unix time
// and back; times from 2036 on use NTP era 1 (RFC 4330, section 3).
uint64_t ntpFromUnix(double unixSeconds);
double unixFromNtp(uint64_t ntp);

} // namespace platform
