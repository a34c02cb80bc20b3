#include "platform/net/curl_transfer.h"
#include "platform/net/ftp_listing.h"
#include "tests/support/http_test_server.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using ferlio::test::HttpTestServer;
using platform::CurlTransfer;

platform::ByteSink into(std::string &out)
{
    return [&out](const char *data, std::size_t size) {
        out.append(data, size);
        return true;
    };
}

platform::TransferOptions quick()
{
    return {2000, 1000};
}

TEST(CurlTransfer, HeadAndGetReportLengthAndTimeAndSendFixedHeaders)
{
    HttpTestServer server;
    server.on("/f", HttpTestServer::file("0123456789", "application/zip",
                                         {{"Last-Modified", HttpTestServer::httpDate(1700000000)}}));
    CurlTransfer transfer(platform::httpTransferOptions());
    const auto head = transfer.httpHead(server.url("/f"));
    EXPECT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.contentLength, 10);
    EXPECT_EQ(head.lastModified, 1700000000);
    std::string body;
    const auto get = transfer.httpGet(server.url("/f"), into(body));
    EXPECT_TRUE(get.ok) << get.error;
    EXPECT_EQ(body, "0123456789");
    EXPECT_EQ(get.lastModified, 1700000000);

    const auto requests = server.requests("/f");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    const auto &h = requests[1].headers;
    EXPECT_EQ(h.at("user-agent"),
              "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/38.0.2125.101 Safari/537.36");
    EXPECT_EQ(h.at("accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    EXPECT_EQ(h.at("accept-encoding"), "gzip,deflate,sdch");
    EXPECT_EQ(h.at("accept-language"), "en-us,en;q=0.8");
}

TEST(CurlTransfer, CompressedBodiesAreInflated)
{
    HttpTestServer server;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    for (const char *encoding : {"gzip", "deflate", "raw-deflate"}) {
        server.on(std::string("/") + encoding, HttpTestServer::compressed(text, encoding));
        CurlTransfer transfer(quick());
        std::string body;
        const auto result = transfer.httpGet(server.url(std::string("/") + encoding), into(body));
        EXPECT_TRUE(result.ok) << encoding << ": " << result.error;
        EXPECT_EQ(body, text) << encoding;
    }
}

TEST(CurlTransfer, RedirectsFollowedButNotInLoopsOrToFiles)
{
    HttpTestServer server;
    server.on("/target", HttpTestServer::file("moved", "text/plain"));
    server.on("/one", HttpTestServer::redirect("/two"));
    server.on("/two", HttpTestServer::redirect(server.url("/target"), 301));
    server.on("/loop", HttpTestServer::redirect("/loop"));
    server.on("/file", HttpTestServer::redirect("file:///etc/passwd"));
    CurlTransfer transfer(quick());
    std::string body;
    EXPECT_TRUE(transfer.httpGet(server.url("/one"), into(body)).ok);
    EXPECT_EQ(body, "moved");
    body.clear();
    EXPECT_FALSE(transfer.httpGet(server.url("/loop"), into(body)).ok);
    EXPECT_LE(server.requestCount("/loop"), 16);
    EXPECT_FALSE(transfer.httpGet(server.url("/file"), into(body)).ok);
    EXPECT_EQ(body, "");
}

TEST(CurlTransfer, BrokenAnswersFail)
{
    HttpTestServer server;
    server.on("/stall", HttpTestServer::stalled(std::string(1000, 's'), 100));
    server.on("/drop", HttpTestServer::dropped(std::string(1000, 'd'), 100));
    server.on("/short", HttpTestServer::wrongLength("abc", 50));
    server.on("/error", HttpTestServer::status(500, "Internal Server Error"));
    CurlTransfer transfer(quick());
    for (const char *path : {"/stall", "/drop", "/short", "/error", "/missing"}) {
        std::string body;
        const auto result = transfer.httpGet(server.url(path), into(body));
        EXPECT_FALSE(result.ok) << path;
        EXPECT_FALSE(result.error.empty()) << path;
    }
    EXPECT_FALSE(transfer.httpHead(server.url("/missing")).ok);
    std::string nothing;
    EXPECT_FALSE(transfer.httpGet("http://127.0.0.1:1/", into(nothing)).ok); // refused
}

TEST(CurlTransfer, AbortFromAnotherThreadEndsTheWaitAndStays)
{
    HttpTestServer server;
    server.on("/silent", HttpTestServer::silent());
    server.on("/f", HttpTestServer::file("x", "text/plain"));
    CurlTransfer transfer(platform::httpTransferOptions());
    std::thread stopper([&] {
        while (server.requestCount("/silent") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        transfer.abort();
    });
    std::string body;
    const auto result = transfer.httpGet(server.url("/silent"), into(body));
    stopper.join();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(transfer.aborted());
    EXPECT_FALSE(transfer.httpGet(server.url("/f"), into(body)).ok);
    EXPECT_EQ(server.requestCount("/f"), 0);
}

TEST(CurlTransfer, SinkRefusalFails)
{
    HttpTestServer server;
    server.on("/f", HttpTestServer::file("abc", "text/plain"));
    CurlTransfer transfer(quick());
    EXPECT_FALSE(transfer.httpGet(server.url("/f"), [](const char *, std::size_t) { return false; }).ok);
}

TEST(FtpListing, TimesFromUnixAndDosLines)
{
    const std::time_t now = 1765550000; // 2025-12-12 14:33:20 UTC
    struct Case {
        const char *listing;
        std::int64_t expected;
    } cases[] = {
        {"-rw-r--r--   1 owner group 5 Dec 12 14:41 f.zip\r\n", 1765550460},
        {"-rw-r--r--   1 owner group 5 Mar 01  2020 f.zip\r\n", 1583020800},
        {"-rw-r--r--   1 owner group 5 Dec 31 10:00 f.zip\r\n", 1735639200}, // ahead of now: last year
        {"12-12-25  02:41PM                    5 f.zip\r\n", 1765550460},
        {"-rw-r--r--   1 0 0 5 Jan  2 03:04 name with spaces.zip\n", 1735787040},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::ftpListingTime(c.listing, now).value_or(-1), c.expected) << c.listing;
    EXPECT_FALSE(platform::ftpListingTime("", now).has_value());
    EXPECT_FALSE(platform::ftpListingTime("total 0\r\n", now).has_value());
}

TEST(CurlTransfer, PathEncoding)
{
    EXPECT_EQ(platform::encodeUrlPath("dir/a b#?.zip"), "dir/a%20b%23%3F.zip");
}

} // namespace
