#pragma once

// A small HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral port, with a listening thread of
// its own and one thread per connection. A handler answers one request by writing raw bytes, so it
// can send anything a real server might (endless streams, broken lengths, dropped bodies). After a
// handler returns, its connection is closed. Unknown paths answer 404.
//
// Handlers run on the connection threads. Handlers that wait should use Connection::wait(), which
// returns early once the server stops. The destructor stops the server, closes every connection
// (so send() fails from then on) and joins every thread. Everything else may be called from any
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ferlio::test {

class HttpTestServer {
public:
    struct Request {
        std::string method, path, query;
        std::map<std::string, std::string> headers; // names lower-case
    };

    class Connection {
    public:
        Connection(int fd, const std::atomic<bool> &stopping);
        ~Connection();
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;

        // Writes all bytes. False once the peer has gone or the connection was closed.
        bool send(std::string_view bytes);
        void close();
        // Sleeps up to the given time; false when the server is stopping or the connection closed.
        bool wait(std::chrono::milliseconds duration);
        bool stopping() const { return stopping_.load(); }
        // Unblocks a waiting send() or wait() from another thread.
        void shutdown();

    private:
        friend class HttpTestServer;
        std::mutex mutex_;
        int fd_;
        std::atomic<bool> closed_ {false};
        const std::atomic<bool> &stopping_;
    };

    using Handler = std::function<void(const Request &, Connection &)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    void on(const std::string &path, Handler handler); // exact path
    uint16_t port() const;
    std::string url(const std::string &path) const; // "http://127.0.0.1:<port><path>"
    int requestCount(const std::string &path) const;
    // Every request received for a path, oldest first.
    std::vector<Request> requests(const std::string &path) const;

    // Responders. Each answers HEAD with the headers alone.
    // A whole body with Content-Length.
    static Handler file(std::string body, std::string contentType,
                        std::vector<std::pair<std::string, std::string>> extraHeaders = {});
    // A status line with a small body ("404 Not Found", "500 Internal Server Error").
    static Handler status(int code, std::string reason);
    static Handler redirect(std::string location, int code = 302);
    // The body compressed: "gzip", "deflate" (zlib-wrapped) or "raw-deflate" (sent as "deflate").
    static Handler compressed(const std::string &body, const std::string &encoding);
    // The body in pieces of chunkBytes with a pause between them.
    static Handler slow(std::string body, std::size_t chunkBytes, std::chrono::milliseconds pause);
    // Headers with the full length, then the first bytes, then silence until the server stops.
    static Handler stalled(std::string body, std::size_t bytesBeforeStall);
    // Headers with the full length, then the first bytes, then the connection closes.
    static Handler dropped(std::string body, std::size_t bytesBeforeDrop);
    // The body with a Content-Length that does not match it.
    static Handler wrongLength(std::string body, std::uint64_t claimedLength);
    // Headers alone, then nothing until the server stops.
    static Handler silent();

    // Helpers for handlers and fixtures.
    static std::string httpDate(std::time_t utc); // "Sun, 06 Nov 1994 08:49:37 GMT"
    static std::string gzip(std::string_view body);
    static std::string deflate(std::string_view body, bool zlibWrapped);
    static std::string statusLine(int code, const std::string &reason);

private:
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    Handler handlerFor(const std::string &path) const;

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, std::vector<Request>> requests_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

} // namespace ferlio::test
