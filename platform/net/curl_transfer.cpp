#include "platform/net/curl_transfer.h"

#include "platform/net/curl_library.h"

#include <cctype>
#include <chrono>
#include <cstdio>

namespace platform {

namespace {

constexpr const char *UserAgent =
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/38.0.2125.101 Safari/537.36";

TransferResult libraryMissing()
{
    TransferResult result;
    result.error = kCurlMissing;
    return result;
}

std::mutex &caBundleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string &caBundle()
{
    static std::string file;
    return file;
}

} // namespace

void setCaBundleForTesting(const std::string &pemFile)
{
    std::lock_guard lock(caBundleMutex());
    caBundle() = pemFile;
}

// libcurl's header list as an owner.
struct CurlTransfer::HeaderList {
    const CurlLibrary *curl = nullptr;
    curl_slist *list = nullptr;
    ~HeaderList()
    {
        if (list)
            curl->slist_free_all(list);
    }
};

struct CurlTransfer::Call {
    const ByteSink *sink = nullptr;
    const std::atomic<bool> *aborted = nullptr;
    std::int64_t limit = -1;
    std::int64_t received = 0;
    bool overLimit = false;
    char error[CURL_ERROR_SIZE] = {};
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastActivity = started;
};

TransferOptions httpTransferOptions()
{
    return {5000, 5000};
}
TransferOptions ftpTransferOptions()
{
    return {20000, 5000};
}

std::string encodeUrlPath(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

CurlTransfer::CurlTransfer(TransferOptions options) : options_(options) {}

CurlTransfer::~CurlTransfer()
{
    disconnect();
}

void CurlTransfer::disconnect()
{
    std::lock_guard lock(mutex_);
    if (multi_ && easy_)
        curl_->multi_remove_handle(multi_, easy_);
    if (easy_)
        curl_->easy_cleanup(easy_);
    if (multi_)
        curl_->multi_cleanup(multi_);
    easy_ = nullptr;
    multi_ = nullptr;
}

void CurlTransfer::abort()
{
    std::lock_guard lock(mutex_);
    aborted_ = true;
    if (multi_)
        curl_->multi_wakeup(multi_);
}

TransferResult CurlTransfer::run(Call &call)
{
    TransferResult result;
    // The bound counts the body as it reaches the sink, after any content encoding is undone.
    call.limit = bodyLimit_;
    call.aborted = &aborted_;
    if (bodyLimit_ >= 0)
        curl_->easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit_));
    curl_->easy_setopt(easy_, CURLOPT_ERRORBUFFER, call.error);
    curl_->easy_setopt(easy_, CURLOPT_WRITEDATA, &call);
    curl_->easy_setopt(
        easy_, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *user) {
            auto *c = static_cast<Call *>(user);
            c->lastActivity = std::chrono::steady_clock::now();
            // A stop must not wait for the rest of a large decompressed piece.
            if (c->aborted->load())
                return std::size_t {0};
            c->received += static_cast<std::int64_t>(size * count);
            if (c->limit >= 0 && c->received > c->limit) {
                c->overLimit = true;
                return std::size_t {0};
            }
            return !c->sink || (*c->sink)(data, size * count) ? size * count : 0;
        });
    // Server answers (HTTP headers, FTP replies) count as activity for the read time-out.
    curl_->easy_setopt(easy_, CURLOPT_HEADERDATA, &call);
    curl_->easy_setopt(
        easy_, CURLOPT_HEADERFUNCTION, +[](char *, size_t size, size_t count, void *user) {
            static_cast<Call *>(user)->lastActivity = std::chrono::steady_clock::now();
            return size * count;
        });
    // libcurl's low-speed check averages over several seconds; the read time-out wants the time
    // since the last byte, so it is measured here. The first byte may take the connect time too.
    const auto readTimeout = std::chrono::milliseconds(options_.readTimeoutMs);
    auto idleLimit = std::chrono::milliseconds(options_.connectTimeoutMs) + readTimeout;

    CURLcode code = CURLE_OK;
    curl_->multi_add_handle(multi_, easy_);
    // The multi interface lets abort() wake the wait at once instead of at the next progress call.
    for (;;) {
        if (aborted_.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_->multi_perform(multi_, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            code = CURLE_RECV_ERROR;
            while (CURLMsg *message = curl_->multi_info_read(multi_, &left))
                if (message->msg == CURLMSG_DONE)
                    code = message->data.result;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - call.lastActivity > idleLimit) {
            code = CURLE_OPERATION_TIMEDOUT;
            std::snprintf(call.error, sizeof call.error, "no data for %ld ms", options_.readTimeoutMs);
            break;
        }
        if (call.lastActivity > call.started)
            idleLimit = readTimeout;
        curl_->multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
    curl_->multi_remove_handle(multi_, easy_);

    curl_off_t length = -1;
    curl_->easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_off_t fileTime = -1;
    curl_->easy_getinfo(easy_, CURLINFO_FILETIME_T, &fileTime);
    result.contentLength = length;
    result.lastModified = fileTime;
    result.ok = code == CURLE_OK;
    if (call.overLimit || code == CURLE_FILESIZE_EXCEEDED)
        result.error = "the body is larger than " + std::to_string(bodyLimit_) + " bytes";
    else if (!result.ok)
        result.error = code == CURLE_ABORTED_BY_CALLBACK || aborted_.load() ? "transfer stopped"
                       : call.error[0]                                      ? call.error
                                                                            : curl_->easy_strerror(code);
    return result;
}

bool CurlTransfer::prepare(const std::string &url)
{
    // Loaded by the first transfer, in the thread that runs it, never at construction.
    if (!curl_ && !(curl_ = LoadCurlLibrary()))
        return false;
    {
        std::lock_guard lock(mutex_);
        if (!multi_)
            multi_ = curl_->multi_init();
        if (!easy_)
            easy_ = curl_->easy_init();
    }
    curl_->easy_reset(easy_);
    curl_->easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_->easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_->easy_setopt(easy_, CURLOPT_PROXY, "");
    curl_->easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    curl_->easy_setopt(easy_, CURLOPT_BUFFERSIZE, 256L * 1024);
    std::lock_guard lock(caBundleMutex());
    if (!caBundle().empty())
        curl_->easy_setopt(easy_, CURLOPT_CAINFO, caBundle().c_str());
    return true;
}

bool CurlTransfer::prepareHttp(const std::string &url, HeaderList &headers)
{
    if (!prepare(url))
        return false;
    headers.curl = curl_;
    curl_->easy_setopt(easy_, CURLOPT_FILETIME, 1L);
    headers.list = curl_->slist_append(
        headers.list, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    headers.list = curl_->slist_append(headers.list, "Accept-Language: en-us,en;q=0.8");
    curl_->easy_setopt(easy_, CURLOPT_HTTPHEADER, headers.list);
    curl_->easy_setopt(easy_, CURLOPT_USERAGENT, UserAgent);
    curl_->easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip,deflate,sdch");
    curl_->easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_->easy_setopt(easy_, CURLOPT_MAXREDIRS, 15L);
    curl_->easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_->easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // An error page must never be taken for the file.
    curl_->easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
    return true;
}

TransferResult CurlTransfer::httpHead(const std::string &url)
{
    Call call;
    HeaderList headers;
    if (!prepareHttp(url, headers))
        return libraryMissing();
    curl_->easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    return run(call);
}

TransferResult CurlTransfer::httpGet(const std::string &url, const ByteSink &sink)
{
    Call call;
    call.sink = &sink;
    HeaderList headers;
    if (!prepareHttp(url, headers))
        return libraryMissing();
    return run(call);
}

bool CurlTransfer::prepareFtp(const FtpLogin &login, const std::string &path)
{
    const std::string url =
        "ftp://" + login.host + ":" + std::to_string(login.port) + "/" + encodeUrlPath(path);
    if (!prepare(url))
        return false;
    curl_->easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_->easy_setopt(easy_, CURLOPT_USERNAME, login.user.c_str());
    curl_->easy_setopt(easy_, CURLOPT_PASSWORD, login.password.c_str());
    // Active mode with plain PORT, as the servers we talk to expect.
    curl_->easy_setopt(easy_, CURLOPT_FTPPORT, "-");
    curl_->easy_setopt(easy_, CURLOPT_FTP_USE_EPRT, 0L);
    curl_->easy_setopt(easy_, CURLOPT_FTP_USE_EPSV, 0L);
    curl_->easy_setopt(easy_, CURLOPT_ACCEPTTIMEOUT_MS, options_.readTimeoutMs);
    curl_->easy_setopt(easy_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_->easy_setopt(easy_, CURLOPT_TRANSFERTEXT, 0L);
    // No SIZE before RETR: the unchanged test asks it only when wanted.
    curl_->easy_setopt(easy_, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    return true;
}

TransferResult CurlTransfer::ftpSize(const FtpLogin &login, const std::string &path)
{
    Call call;
    if (!prepareFtp(login, path))
        return libraryMissing();
    curl_->easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    return run(call);
}

TransferResult CurlTransfer::ftpList(const FtpLogin &login, const std::string &folder,
                                     const std::string &name, std::string &listing)
{
    listing.clear();
    const ByteSink sink = [&listing](const char *data, std::size_t size) {
        listing.append(data, size);
        return listing.size() < (1u << 20);
    };
    Call call;
    call.sink = &sink;
    if (!prepareFtp(login, folder))
        return libraryMissing();
    const std::string command = "LIST " + name;
    curl_->easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, command.c_str());
    return run(call);
}

TransferResult CurlTransfer::ftpRetrieve(const FtpLogin &login, const std::string &path, const ByteSink &sink)
{
    Call call;
    call.sink = &sink;
    if (!prepareFtp(login, path))
        return libraryMissing();
    return run(call);
}

} // namespace platform
