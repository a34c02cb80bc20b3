#pragma once

// One network client over libcurl for HTTP(S) GET/HEAD and FTP SIZE/LIST/RETR, keeping its
// connection between calls until disconnect(). One thread at a time runs transfers; abort() may come
// from any other thread and makes the running transfer and every later one fail at once.
//
// Time-outs in ms. Last-Modified and listing times are Unix seconds (UTC), -1 when unknown. HTTP
// errors (status 400 and above) are failures, redirects are followed (http and https only, at most
// 15), gzip and deflate bodies are inflated, proxies from the environment are ignored. FTP runs in
// active mode (PORT), binary, anonymous unless a user is set.
//
// Failures come back as results with an error text; nothing throws.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

typedef void CURL;
typedef void CURLM;

namespace platform {

struct CurlLibrary;

// Receives the body in order; returning false fails the transfer.
using ByteSink = std::function<bool(const char *data, std::size_t size)>;

struct TransferOptions {
    long connectTimeoutMs = 5000;
    long readTimeoutMs = 5000; // longest wait for the next byte
};

TransferOptions httpTransferOptions(); // 5000 ms connect and read
TransferOptions ftpTransferOptions();  // 20000 ms connect, 5000 ms read

struct TransferResult {
    bool ok = false;
    std::int64_t contentLength = -1;
    std::int64_t lastModified = -1;
    std::string error;
};

struct FtpLogin {
    std::string host;
    int port = 21;
    std::string user = "anonymous";
    std::string password;
};

class CurlTransfer {
public:
    explicit CurlTransfer(TransferOptions options);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    TransferResult httpHead(const std::string &url);
    TransferResult httpGet(const std::string &url, const ByteSink &sink);

    // path is relative to the login folder, '/' separated, not encoded ("dir/sub/file.zip").
    TransferResult ftpSize(const FtpLogin &login, const std::string &path);
    // The detailed listing of one name in a folder ("" or "dir/sub/"), as the server sends it.
    TransferResult ftpList(const FtpLogin &login, const std::string &folder, const std::string &name,
                           std::string &listing);
    TransferResult ftpRetrieve(const FtpLogin &login, const std::string &path, const ByteSink &sink);

    // The most body bytes the following transfers take (after decompression); a longer body is cut
    // off and fails. -1: no bound.
    void setBodyLimit(std::int64_t bytes) { bodyLimit_ = bytes; }

    // Closes the connection; the next transfer connects again.
    void disconnect();
    void abort();
    bool aborted() const { return aborted_.load(); }

private:
    struct Call;
    struct HeaderList;
    TransferResult run(Call &call);
    // False when libcurl cannot be loaded.
    bool prepare(const std::string &url);
    bool prepareHttp(const std::string &url, HeaderList &headers);
    bool prepareFtp(const FtpLogin &login, const std::string &path);

    TransferOptions options_;
    std::int64_t bodyLimit_ = -1;
    const CurlLibrary *curl_ = nullptr; // set by the first transfer
    CURL *easy_ = nullptr;
    CURLM *multi_ = nullptr;
    std::mutex mutex_; // guards multi_ against abort() from another thread
    std::atomic<bool> aborted_ {false};
};

// Tests trust the certificates of their own CA (a PEM file) in place of the system's; "" restores
// the system's.
void setCaBundleForTesting(const std::string &pemFile);

// A location path with bytes outside the unreserved set and '/' percent-encoded.
std::string encodeUrlPath(const std::string &path);

} // namespace platform
