/*
 * Talks to the test HTTP server over plain loopback sockets, so that the raw bytes of its answers
 * can be checked. A test registers handlers by path; exchange() then sends one literal request and
 * collects the answer until the server closes or a size is reached, and bodyOf() cuts the headers
 * off. The stall test calls sendRequest() and readAnswer() itself, because it has to destroy the
 * server while its connection is still open.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using ferlio::test::HttpTestServer;

// A connection to the server with the request sent, -1 when either failed.
int sendRequest(uint16_t port, const std::string &request)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // MSG_NOSIGNAL turns a send on a closed connection into an error instead of a SIGPIPE that
    // would kill the test process. A short send counts as a failure too.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        return fd;
    close(fd);
    return -1;
}

// Appends what arrives until `enough` holds; true when the server closed the connection.
template <typename Enough> bool readAnswer(int fd, std::string &answer, Enough enough)
{
    char buffer[4096];
    pollfd pfd {fd, POLLIN, 0};
    // The 5000 ms apply to each wait, not to the whole answer. A timeout ends the loop with false,
    // just as enough() does.
    while (!enough() && poll(&pfd, 1, 5000) > 0) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // An orderly close reads as 0 and an error as -1, so a reset connection does not pass for
        // a closed one.
        if (got <= 0)
            return got == 0;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return false;
}

// Sends one raw request and reads the answer until the server closes (or up to maxBytes).
std::string exchange(uint16_t port, const std::string &request, std::size_t maxBytes = 1 << 20)
{
    std::string answer;
    const int fd = sendRequest(port, request);
    if (fd >= 0) {
        // After a timeout or an error the part that came is still returned. The size is tested
        // between reads, so an answer can pass maxBytes by up to 4095 bytes.
        readAnswer(fd, answer, [&] { return answer.size() >= maxBytes; });
        close(fd);
    }
    return answer;
}

// The answer must hold the blank line that ends the headers; the 4 steps over its CR LF CR LF.
std::string bodyOf(const std::string &answer)
{
    return answer.substr(answer.find("\r\n\r\n") + 4);
}

TEST(HttpTestServer, ServesFilesHeadAndUnknownPaths)
{
    HttpTestServer server;
    server.on("/a.txt", HttpTestServer::file("hello", "text/plain", {{"Last-Modified", "x"}}));
    // The handler is found although the request carries a query, and the header name is looked up
    // in lower case below.
    const std::string get = exchange(server.port(), "GET /a.txt?v=1 HTTP/1.1\r\nX-Name: Value\r\n\r\n");
    EXPECT_EQ(get.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(get.find("Content-Length: 5\r\n"), std::string::npos);
    EXPECT_NE(get.find("Last-Modified: x\r\n"), std::string::npos);
    EXPECT_EQ(bodyOf(get), "hello");
    EXPECT_EQ(bodyOf(exchange(server.port(), "HEAD /a.txt HTTP/1.1\r\n\r\n")), "");
    EXPECT_EQ(exchange(server.port(), "GET /none HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);

    const auto requests = server.requests("/a.txt");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "v=1");
    EXPECT_EQ(requests[0].headers.at("x-name"), "Value");
    EXPECT_EQ(requests[1].method, "HEAD");
    EXPECT_EQ(server.requestCount("/none"), 1);
    EXPECT_EQ(server.url("/a"), "http://127.0.0.1:" + std::to_string(server.port()) + "/a");
}

TEST(HttpTestServer, GzipBodyInflatesBack)
{
    HttpTestServer server;
    const std::string text(5000, 'z');
    server.on("/g", HttpTestServer::compressed(text, "gzip"));
    const std::string packed = bodyOf(exchange(server.port(), "GET /g HTTP/1.1\r\n\r\n"));
    // The ten spare bytes let a slightly too long result show in the comparison instead of being
    // cut to the expected length.
    std::string out(text.size() + 10, '\0');
    z_stream stream {};
    // 15 allows the largest window, 32 KB; the added 16 makes zlib accept a gzip wrapper only, so
    // a zlib or raw deflate body would fail here.
    inflateInit2(&stream, 15 + 16);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(out, text);
}

TEST(HttpTestServer, BrokenBodiesAndStopWhileStalled)
{
    auto server = std::make_unique<HttpTestServer>();
    server->on("/drop", HttpTestServer::dropped("0123456789", 4));
    server->on("/wrong", HttpTestServer::wrongLength("abc", 10));
    server->on("/stall", HttpTestServer::stalled("0123456789", 3));
    // Sends without end until the client is gone: exchange() closes its socket after 100000 bytes,
    // the next sends fail and the handler returns.
    server->on("/raw", [](const HttpTestServer::Request &, HttpTestServer::Connection &c) {
        while (c.send("ICY 200 OK\r\n")) {
        }
    });
    EXPECT_EQ(bodyOf(exchange(server->port(), "GET /drop HTTP/1.1\r\n\r\n")), "0123");
    const std::string wrong = exchange(server->port(), "GET /wrong HTTP/1.1\r\n\r\n");
    EXPECT_NE(wrong.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(bodyOf(wrong), "abc");
    EXPECT_GE(exchange(server->port(), "GET /raw HTTP/1.1\r\n\r\n", 100000).size(), 100000u);

    // A client that waits on the stalled body is released when the server goes away.
    const int stalled = sendRequest(server->port(), "GET /stall HTTP/1.1\r\n\r\n");
    ASSERT_GE(stalled, 0);
    std::string stalledAnswer;
    // Waiting for the three body bytes makes sure that the answer has reached its stall before the
    // server is destroyed.
    readAnswer(stalled, stalledAnswer,
               [&] { return stalledAnswer.find("\r\n\r\n012") != std::string::npos; });
    server.reset();
    // The condition never holds, so true can only come from the server's close; a client left
    // waiting would time out and give false.
    EXPECT_TRUE(readAnswer(stalled, stalledAnswer, [] { return false; }));
    close(stalled);
    EXPECT_EQ(bodyOf(stalledAnswer), "012");
}

TEST(HttpTestServer, HttpDateIsEnglishGmt)
{
    EXPECT_EQ(HttpTestServer::httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
}

} // namespace
