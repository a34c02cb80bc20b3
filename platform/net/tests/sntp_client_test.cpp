#include "platform/net/sntp_client.h"
#include "tests/support/sntp_test_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ferlio::test::SntpTestServer;
using platform::SntpResult;
using Status = SntpResult::Status;

constexpr double kServerTime = 1936000000.25; // 2031-05-07, far from any real clock
constexpr int kLongWaitMs = 20000;
constexpr int kShortWaitMs = 300;

TEST(SntpClient, TimestampsConvertAcrossEras)
{
    for (double unix :
         {0.0, 1700000000.5, kServerTime, 2085978496.0 /* 2036-02-07 06:28:16 */, 2200000000.75}) {
        SCOPED_TRACE(unix);
        EXPECT_NEAR(platform::unixFromNtp(platform::ntpFromUnix(unix)), unix, 1e-6);
    }
    EXPECT_EQ(platform::ntpFromUnix(2085978496.0) >> 32, 0u); // the first second of era 1
}

TEST(SntpClient, GoodReplyGivesServerTimeCorrectedByHalfTheRoundTrip)
{
    std::string request;
    SntpTestServer server([&](const std::string &received) {
        request = received;
        return std::vector<std::string> {SntpTestServer::reply(received, kServerTime)};
    });
    auto started = std::chrono::steady_clock::now();
    SntpResult result = platform::querySntp("127.0.0.1", server.port(), kLongWaitMs);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(result.status, Status::Ok) << result.detail;
    EXPECT_GE(result.serverUnixSeconds, kServerTime - 1e-6);
    EXPECT_LE(result.serverUnixSeconds, kServerTime + elapsed);
    EXPECT_GT(result.localUnixSeconds, 1.6e9);
    // RFC 4330 client request: 48 bytes, version 4, mode 3, our transmit time set.
    ASSERT_EQ(request.size(), 48u);
    EXPECT_EQ(static_cast<unsigned char>(request[0]), 0x23);
    EXPECT_NE(SntpTestServer::timestampAt(request, 40), 0u);
}

TEST(SntpClient, RepliesThatAreNoTimeAreRefused)
{
    struct Case {
        const char *name;
        std::function<void(std::string &reply)> spoil;
        Status status;
        std::string detail;
    };
    const Case cases[] = {
        {"time 0", [](std::string &r) { SntpTestServer::setTimestampAt(r, 40, 0); }, Status::ZeroTime, ""},
        {"kiss-of-death",
         [](std::string &r) {
             r[1] = 0;
             r.replace(12, 4, "RATE");
         },
         Status::KissOfDeath, "RATE"},
        {"client mode", [](std::string &r) { r[0] = 4 << 3 | 3; }, Status::BadReply, ""},
        {"version 1", [](std::string &r) { r[0] = 1 << 3 | 4; }, Status::BadReply, ""},
        {"unsynchronised", [](std::string &r) { r[0] = static_cast<char>(3 << 6 | 4 << 3 | 4); },
         Status::BadReply, ""},
        {"stratum 16", [](std::string &r) { r[1] = 16; }, Status::BadReply, ""},
        {"truncated", [](std::string &r) { r.resize(47); }, Status::BadReply, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SntpTestServer server([&](const std::string &request) {
            std::string reply = SntpTestServer::reply(request, kServerTime);
            c.spoil(reply);
            return std::vector<std::string> {reply};
        });
        SntpResult result = platform::querySntp("127.0.0.1", server.port(), kLongWaitMs);
        EXPECT_EQ(result.status, c.status) << result.detail;
        if (!c.detail.empty()) {
            EXPECT_EQ(result.detail, c.detail);
        }
    }
}

TEST(SntpClient, ForgedAnswersAreIgnoredWhileTheRealOneIsAwaited)
{
    auto forged = [](const std::string &request) {
        std::string reply = SntpTestServer::reply(request, kServerTime + 5000);
        SntpTestServer::setTimestampAt(reply, 24, SntpTestServer::timestampAt(request, 40) ^ 1);
        return reply;
    };
    SntpTestServer onlyForged(
        [&](const std::string &request) { return std::vector<std::string> {forged(request)}; });
    EXPECT_EQ(platform::querySntp("127.0.0.1", onlyForged.port(), kShortWaitMs).status, Status::TimedOut);

    SntpTestServer forgedFirst([&](const std::string &request) {
        return std::vector<std::string> {forged(request), SntpTestServer::reply(request, kServerTime)};
    });
    SntpResult result = platform::querySntp("127.0.0.1", forgedFirst.port(), kLongWaitMs);
    ASSERT_EQ(result.status, Status::Ok) << result.detail;
    EXPECT_LT(result.serverUnixSeconds, kServerTime + 1000);
}

TEST(SntpClient, SilenceUnknownHostsAndClosedPortsFail)
{
    SntpTestServer silent([](const std::string &) { return std::vector<std::string> {}; });
    EXPECT_EQ(platform::querySntp("127.0.0.1", silent.port(), kShortWaitMs).status, Status::TimedOut);
    EXPECT_EQ(silent.requestCount(), 1);

    // Names the resolver refuses without asking any server.
    for (const char *host : {"", "bad..host"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(platform::querySntp(host, platform::kSntpPort, kShortWaitMs).status, Status::HostNotFound);
    }

    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ::close(fd);
    SntpResult closed = platform::querySntp("127.0.0.1", ntohs(address.sin_port), kLongWaitMs);
    EXPECT_EQ(closed.status, Status::NetworkError) << closed.detail;
}

} // namespace
