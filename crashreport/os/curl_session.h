#pragma once

// One libcurl easy handle: the crash reporter's only road to HTTP(S) and FTP. A session keeps its
// connection alive between requests and, when asked, an in-memory cookie store (tracker logins need
// it). Redirects are never followed here; callers decide. Bodies go out and come in through callbacks
// in pieces of at most the request's piece size. Certificates are checked unless relaxed.
// Transfer failures are reported in the result (ok false, with curl's text), never thrown.
// A session belongs to one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace crashtrap {

struct CurlProxy {
    std::string host; // empty: the environment's proxy settings
    uint16_t port = 0;
    std::string user, password;
};

struct CurlRequest {
    std::string url;
    bool post = false;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    std::size_t pieceBytes = 4096;
    CurlProxy proxy;
    bool relaxCertificateChecks = false;
    std::function<void(uint64_t sent, uint64_t total)> onSent;
    std::function<void(uint64_t received, uint64_t contentLength)> onReceived; // length 0: none given
};

struct CurlResponse {
    bool ok = false;
    int statusCode = 0;
    std::string statusText; // the status line's reason phrase
    std::string rawHeaders; // the final response's header lines
    std::string body;
    int errorCode = 0; // CURLcode
    std::string errorText;
};

struct CurlFtpUpload {
    std::string url; // ftp://host:port/folder/name
    std::string user, password;
    bool passive = true;
    std::string data;
    std::size_t pieceBytes = 1024;
    std::function<void(uint64_t sent, uint64_t total)> onSent;
};

class CurlSession {
public:
    explicit CurlSession(bool keepCookies);
    ~CurlSession();
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    bool valid() const { return handle_ != nullptr; }
    CurlResponse perform(const CurlRequest &request);
    // statusCode is the server's last reply code, errorText its last reply line on failure.
    CurlResponse upload(const CurlFtpUpload &upload);

private:
    void *handle_ = nullptr;
};

// The value of a header in raw header lines (first match, name without regard to case); empty if none.
std::string HeaderValue(const std::string &rawHeaders, const std::string &name);

} // namespace crashtrap
