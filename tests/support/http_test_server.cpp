#include "tests/support/http_test_server.h"

#include "platform/text/ascii_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace ferlio::test {

namespace {

constexpr std::size_t MaxHeaderBytes = 64 * 1024;

// Reads up to the blank line that ends the request head. False when the peer left or sent junk.
bool readHead(int fd, std::string &head, const std::atomic<bool> &stopping)
{
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (stopping.load() || head.size() > MaxHeaderBytes)
            return false;
        pollfd pfd {fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool parseRequest(const std::string &head, HttpTestServer::Request &request)
{
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    request.method = first.substr(0, sp1);
    std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    if (const auto q = target.find('?'); q != std::string::npos) {
        request.query = target.substr(q + 1);
        target.resize(q);
    }
    request.path = target;
    std::size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        lineEnd = head.find("\r\n", pos);
        if (lineEnd == std::string::npos || lineEnd == pos)
            break;
        const std::string line = head.substr(pos, lineEnd - pos);
        if (const auto colon = line.find(':'); colon != std::string::npos)
            request.headers[platform::lowerAscii(platform::trim(line.substr(0, colon)))] =
                std::string(platform::trim(line.substr(colon + 1)));
        pos = lineEnd + 2;
    }
    return true;
}

std::string headLines(int code, const std::string &reason, std::uint64_t length,
                      const std::vector<std::pair<std::string, std::string>> &headers)
{
    std::string text = HttpTestServer::statusLine(code, reason);
    text += "Content-Length: " + std::to_string(length) + "\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text;
}

std::string zlibCompress(std::string_view body, int windowBits)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, body.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = ::deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

} // namespace

HttpTestServer::Connection::Connection(int fd, const std::atomic<bool> &stopping)
    : fd_(fd), stopping_(stopping)
{
}

HttpTestServer::Connection::~Connection()
{
    close();
}

bool HttpTestServer::Connection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (closed_.load() || stopping_.load())
            return false;
        pollfd pfd {fd_, POLLOUT, 0};
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void HttpTestServer::Connection::close()
{
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        closed_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

void HttpTestServer::Connection::shutdown()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

bool HttpTestServer::Connection::wait(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (closed_.load() || stopping_.load())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), end - std::chrono::steady_clock::now()));
    }
    return !closed_.load() && !stopping_.load();
}

HttpTestServer::HttpTestServer()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("socket failed");
    const int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    stopping_ = true;
    acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (auto &connection : connections_)
            connection->shutdown();
        threads.swap(threads_);
    }
    for (auto &thread : threads)
        thread.join();
    ::close(listenFd_);
}

void HttpTestServer::acceptLoop()
{
    while (!stopping_.load()) {
        pollfd pfd {listenFd_, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        auto connection = std::make_shared<Connection>(fd, stopping_);
        std::lock_guard lock(mutex_);
        connections_.push_back(connection);
        threads_.emplace_back([this, connection] { serve(connection); });
    }
}

void HttpTestServer::serve(std::shared_ptr<Connection> connection)
{
    std::string head;
    Request request;
    if (readHead(connection->fd_, head, stopping_) && parseRequest(head, request)) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_[request.path].push_back(request);
            const auto found = handlers_.find(request.path);
            if (found != handlers_.end())
                handler = found->second;
        }
        if (!handler)
            handler = status(404, "Not Found");
        handler(request, *connection);
    }
    connection->close();
}

void HttpTestServer::on(const std::string &path, Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

uint16_t HttpTestServer::port() const
{
    return port_;
}

std::string HttpTestServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int HttpTestServer::requestCount(const std::string &path) const
{
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : static_cast<int>(found->second.size());
}

std::vector<HttpTestServer::Request> HttpTestServer::requests(const std::string &path) const
{
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(path);
    return found == requests_.end() ? std::vector<Request> {} : found->second;
}

std::string HttpTestServer::statusLine(int code, const std::string &reason)
{
    return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
}

HttpTestServer::Handler HttpTestServer::file(std::string body, std::string contentType,
                                             std::vector<std::pair<std::string, std::string>> extraHeaders)
{
    extraHeaders.insert(extraHeaders.begin(), {"Content-Type", std::move(contentType)});
    return
        [body = std::move(body), headers = std::move(extraHeaders)](const Request &request, Connection &c) {
            if (!c.send(headLines(200, "OK", body.size(), headers)) || request.method == "HEAD")
                return;
            c.send(body);
        };
}

HttpTestServer::Handler HttpTestServer::status(int code, std::string reason)
{
    return [code, reason = std::move(reason)](const Request &request, Connection &c) {
        const std::string body = std::to_string(code) + " " + reason + "\n";
        if (c.send(headLines(code, reason, body.size(), {{"Content-Type", "text/plain"}})) &&
            request.method != "HEAD")
            c.send(body);
    };
}

HttpTestServer::Handler HttpTestServer::redirect(std::string location, int code)
{
    return [location = std::move(location), code](const Request &, Connection &c) {
        c.send(headLines(code, "Found", 0, {{"Location", location}}));
    };
}

HttpTestServer::Handler HttpTestServer::compressed(const std::string &body, const std::string &encoding)
{
    const std::string packed = encoding == "gzip" ? gzip(body) : deflate(body, encoding == "deflate");
    return file(packed, "text/plain", {{"Content-Encoding", encoding == "gzip" ? "gzip" : "deflate"}});
}

HttpTestServer::Handler HttpTestServer::slow(std::string body, std::size_t chunkBytes,
                                             std::chrono::milliseconds pause)
{
    return [body = std::move(body), chunkBytes, pause](const Request &request, Connection &c) {
        if (!c.send(headLines(200, "OK", body.size(), {{"Content-Type", "application/octet-stream"}})) ||
            request.method == "HEAD")
            return;
        for (std::size_t pos = 0; pos < body.size(); pos += chunkBytes) {
            if (pos > 0 && !c.wait(pause))
                return;
            if (!c.send(std::string_view(body).substr(pos, chunkBytes)))
                return;
        }
    };
}

HttpTestServer::Handler HttpTestServer::stalled(std::string body, std::size_t bytesBeforeStall)
{
    return [body = std::move(body), bytesBeforeStall](const Request &request, Connection &c) {
        if (!c.send(headLines(200, "OK", body.size(), {{"Content-Type", "application/octet-stream"}})) ||
            request.method == "HEAD")
            return;
        if (c.send(std::string_view(body).substr(0, bytesBeforeStall)))
            while (c.wait(std::chrono::milliseconds(100))) {
            }
    };
}

HttpTestServer::Handler HttpTestServer::dropped(std::string body, std::size_t bytesBeforeDrop)
{
    return [body = std::move(body), bytesBeforeDrop](const Request &request, Connection &c) {
        if (c.send(headLines(200, "OK", body.size(), {{"Content-Type", "application/octet-stream"}})) &&
            request.method != "HEAD")
            c.send(std::string_view(body).substr(0, bytesBeforeDrop));
        c.close();
    };
}

HttpTestServer::Handler HttpTestServer::wrongLength(std::string body, std::uint64_t claimedLength)
{
    return [body = std::move(body), claimedLength](const Request &request, Connection &c) {
        if (c.send(headLines(200, "OK", claimedLength, {{"Content-Type", "application/octet-stream"}})) &&
            request.method != "HEAD")
            c.send(body);
    };
}

HttpTestServer::Handler HttpTestServer::silent()
{
    return [](const Request &, Connection &c) {
        while (c.wait(std::chrono::milliseconds(100))) {
        }
    };
}

std::string HttpTestServer::httpDate(std::time_t utc)
{
    // Written by hand: strftime's names follow the locale, HTTP's are always English.
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts {};
    gmtime_r(&utc, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday],
                  parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return text;
}

std::string HttpTestServer::gzip(std::string_view body)
{
    return zlibCompress(body, 15 + 16);
}

std::string HttpTestServer::deflate(std::string_view body, bool zlibWrapped)
{
    return zlibCompress(body, zlibWrapped ? 15 : -15);
}

} // namespace ferlio::test
