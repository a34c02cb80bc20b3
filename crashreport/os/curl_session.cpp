/*
 * Runs HTTP requests and FTP uploads through one reused libcurl handle and returns the outcome as
 * a CurlResponse. The first session loads the library and its function table, and later calls go
 * through that table. perform and upload put a Transfer on their stack, set the options and block
 * in easy_perform, while the callbacks take the body from the Transfer and store the answer
 * through it. Finish then turns curl's result into the response fields. Options stay on the handle
 * between calls, so what varies has to be set again for the next request.
 */
#include "crashreport/os/curl_session.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <dlfcn.h>
#include <type_traits>

namespace crashtrap {

namespace {

constexpr long kConnectTimeoutS = 30;
// A transfer that moves nothing for a minute is given up, so the send thread never hangs for good.
constexpr long kStallTimeoutS = 60;

// State shared by the callbacks of one transfer. It points at the caller's body and response, so
// both must outlive easy_perform. perform and upload fill it by position: a new or moved field
// needs both lists changed.
struct Transfer {
    const std::string *out = nullptr;
    std::size_t outOffset = 0;
    std::size_t pieceBytes = 4096;
    std::function<void(uint64_t, uint64_t)> onSent;
    std::function<void(uint64_t, uint64_t)> onReceived;
    uint64_t contentLength = 0;
    CurlResponse *response = nullptr;
    std::string lastServerLine;
};

// Hands curl the next piece, limited by curl's buffer, the piece size and what is left. A body of
// 10000 bytes with pieces of 4096 goes out as 4096, 4096 and 1808; a further call would give 0,
// which curl takes as the end.
std::size_t ReadBody(char *buffer, std::size_t size, std::size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    std::size_t left = transfer->out->size() - transfer->outOffset;
    std::size_t piece = std::min({size * count, transfer->pieceBytes, left});
    std::memcpy(buffer, transfer->out->data() + transfer->outOffset, piece);
    transfer->outOffset += piece;
    if (transfer->onSent && piece > 0)
        transfer->onSent(transfer->outOffset, transfer->out->size());
    return piece;
}

std::size_t WriteBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    transfer->response->body.append(data, size * count);
    if (transfer->onReceived)
        transfer->onReceived(transfer->response->body.size(), transfer->contentLength);
    // Any other count than the one offered makes curl abort the transfer with a write error.
    return size * count;
}

std::size_t ReadHeader(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    // Curl passes one header line at a time, without a closing zero, so it is copied before the
    // string functions see it.
    std::string line(data, size * count);
    CurlResponse &response = *transfer->response;
    if (line.starts_with("HTTP/")) {
        // A new status line (after "100 Continue" or the proxy's answer) starts the headers afresh.
        response.rawHeaders.clear();
        transfer->contentLength = 0;
        // In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 enclose the code, and what follows is
        // the reason. A status line without a second space gives an empty reason.
        auto space = line.find(' ');
        auto reason = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
        response.statusText = reason == std::string::npos ? "" : line.substr(reason + 1);
        while (!response.statusText.empty() &&
               (response.statusText.back() == '\r' || response.statusText.back() == '\n'))
            response.statusText.pop_back();
    }
    response.rawHeaders += line;
    // The name is compared without regard to case, as HTTP/2 sends it in lower case. strtoull
    // skips the blanks before the number and stops at the line end.
    if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
        transfer->contentLength = std::strtoull(line.c_str() + 15, nullptr, 10);
    return size * count;
}

// In an FTP session the incoming header data are the server's reply lines. Each non-empty one
// replaces the last, so the final reply remains when the transfer ends.
int KeepServerLines(CURL *, curl_infotype type, char *data, std::size_t size, void *user)
{
    if (type == CURLINFO_HEADER_IN) {
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            static_cast<Transfer *>(user)->lastServerLine = line;
    }
    return 0;
}

// libcurl is loaded when the first report goes out, not with the program: the program's start
// does not pay for the network and TLS stack.
struct CurlFunctions {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// All or nothing: one missing function closes the library again and the table must not be used. On
// success the library stays loaded, as the table points into it.
bool ResolveCurl(CurlFunctions &f)
{
    void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    // The generic parameter gives each table entry its own function type, so the dlsym result is
    // cast to exactly that.
    const auto resolve = [&](const char *name, auto &function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        return function != nullptr;
    };
    if (!(resolve("curl_global_init", f.global_init) && resolve("curl_easy_init", f.easy_init) &&
          resolve("curl_easy_cleanup", f.easy_cleanup) && resolve("curl_easy_setopt", f.easy_setopt) &&
          resolve("curl_easy_getinfo", f.easy_getinfo) && resolve("curl_easy_perform", f.easy_perform) &&
          resolve("curl_easy_strerror", f.easy_strerror) && resolve("curl_slist_append", f.slist_append) &&
          resolve("curl_slist_free_all", f.slist_free_all))) {
        dlclose(library);
        return false;
    }
    // Has to come before the first easy handle is made. Curl() calls this function once, so it
    // also runs once.
    f.global_init(CURL_GLOBAL_DEFAULT);
    return true;
}

// Null when libcurl cannot be loaded; the first call loads it, any thread.
const CurlFunctions *Curl()
{
    static CurlFunctions functions;
    // The language runs a static's initialisation once, even with several threads arriving
    // together. A failed load is remembered too and not tried again.
    static const bool loaded = ResolveCurl(functions);
    return loaded ? &functions : nullptr;
}

void CommonOptions(CURL *curl, const std::string &url)
{
    Curl()->easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    Curl()->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl()->easy_setopt(curl, CURLOPT_USERAGENT, "CrashTrap");
    Curl()->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    // Together with the next option: less than 1 byte a second for 60 seconds ends the transfer.
    Curl()->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl()->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
    // The local machine never goes through a proxy, whatever the environment says.
    Curl()->easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
}

// ok means that the transfer completed, not that the server agreed: a 404 page gives ok true with
// statusCode 404. Without any reply the code stays 0.
void Finish(CURL *curl, CURLcode result, CurlResponse &response)
{
    long code = 0;
    Curl()->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    response.statusCode = static_cast<int>(code);
    response.ok = result == CURLE_OK;
    response.errorCode = static_cast<int>(result);
    if (!response.ok)
        response.errorText = Curl()->easy_strerror(result);
}

CurlResponse NoSession()
{
    CurlResponse response;
    response.errorText = "No session.";
    return response;
}

} // namespace

CurlSession::CurlSession(bool keepCookies)
{
    // The handle stays null when the library cannot be loaded; valid() is then false and requests
    // answer "No session.".
    if (!Curl())
        return;
    handle_ = Curl()->easy_init();
    // This option switches curl's cookie engine on. No cookie jar is set, so the cookies go when
    // the handle is cleaned up.
    if (handle_ && keepCookies)
        Curl()->easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
}

CurlSession::~CurlSession()
{
    if (handle_)
        Curl()->easy_cleanup(handle_);
}

CurlResponse CurlSession::perform(const CurlRequest &request)
{
    if (!handle_)
        return NoSession();
    CurlResponse response;
    CURL *curl = handle_;
    // A piece size of 0 is raised to 1, because ReadBody would otherwise return 0 and end the body
    // at once.
    Transfer transfer {
        &request.body, 0, std::max<std::size_t>(1, request.pieceBytes), request.onSent, request.onReceived, 0,
        &response,     {}};

    CommonOptions(curl, request.url);
    Curl()->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_slist *headers = nullptr;
    for (const std::string &header : request.headers)
        headers = Curl()->slist_append(headers, header.c_str());
    // A name without a value removes the header curl would add itself, so a large POST does not
    // wait for "100 Continue".
    headers = Curl()->slist_append(headers, "Expect:");
    Curl()->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request.post) {
        Curl()->easy_setopt(curl, CURLOPT_POST, 1L);
        // With no fields given, curl asks ReadBody for the POST body. The size set next lets it
        // send a Content-Length.
        Curl()->easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
        Curl()->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        Curl()->easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
        Curl()->easy_setopt(curl, CURLOPT_READDATA, &transfer);
    } else {
        Curl()->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    Curl()->easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
    Curl()->easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    Curl()->easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    Curl()->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    std::string proxy;
    if (!request.proxy.host.empty())
        proxy = "http://" + request.proxy.host + ":" +
                std::to_string(request.proxy.port ? request.proxy.port : 8080);
    // Null clears the proxy of an earlier request and returns to the environment's settings. A
    // given host with port 0 uses 8080.
    Curl()->easy_setopt(curl, CURLOPT_PROXY, proxy.empty() ? nullptr : proxy.c_str());
    Curl()->easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                        request.proxy.user.empty() ? nullptr : request.proxy.user.c_str());
    Curl()->easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                        request.proxy.password.empty() ? nullptr : request.proxy.password.c_str());
    // The host check takes 2 for "the name must match" and 0 for off, hence the doubling: 1
    // becomes 2, 0 stays 0.
    const long verify = request.relaxCertificateChecks ? 0L : 1L;
    Curl()->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify);
    Curl()->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify * 2);

    CURLcode result = Curl()->easy_perform(curl);
    Finish(curl, result, response);
    // Curl keeps a pointer to the header list, not a copy, so the list is detached from the handle
    // before it is freed.
    Curl()->easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    Curl()->slist_free_all(headers);
    return response;
}

CurlResponse CurlSession::upload(const CurlFtpUpload &upload)
{
    if (!handle_)
        return NoSession();
    CurlResponse response;
    CURL *curl = handle_;
    Transfer transfer {&upload.data, 0, std::max<std::size_t>(1, upload.pieceBytes), upload.onSent, {}, 0,
                       &response,    {}};

    CommonOptions(curl, upload.url);
    Curl()->easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    Curl()->easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    Curl()->easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
    Curl()->easy_setopt(curl, CURLOPT_READDATA, &transfer);
    Curl()->easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    Curl()->easy_setopt(curl, CURLOPT_USERNAME, upload.user.c_str());
    Curl()->easy_setopt(curl, CURLOPT_PASSWORD, upload.password.c_str());
    // Null keeps passive mode; "-" asks for active mode with the machine's default address.
    Curl()->easy_setopt(curl, CURLOPT_FTPPORT, upload.passive ? nullptr : "-");
    // Curl calls the debug function just in verbose mode, and KeepServerLines depends on it.
    Curl()->easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    Curl()->easy_setopt(curl, CURLOPT_DEBUGFUNCTION, KeepServerLines);
    Curl()->easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);

    CURLcode result = Curl()->easy_perform(curl);
    Finish(curl, result, response);
    // The server's own words say more than curl's general text, for example "530 Login incorrect".
    if (!response.ok && !transfer.lastServerLine.empty())
        response.errorText = transfer.lastServerLine;
    return response;
}

std::string HeaderValue(const std::string &rawHeaders, const std::string &name)
{
    std::size_t start = 0;
    while (start < rawHeaders.size()) {
        std::size_t end = rawHeaders.find('\n', start);
        if (end == std::string::npos)
            end = rawHeaders.size();
        std::string line = rawHeaders.substr(start, end - start);
        // The colon must follow the name directly, so "Content" does not match "Content-Type:
        // text/html". The size test comes first and keeps the index within the line.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            std::string value = line.substr(name.size() + 1);
            auto first = value.find_first_not_of(" \t");
            // Lines were split at the line feed, so a carriage return may remain at the end: "
            // /next\r" gives "/next".
            auto last = value.find_last_not_of(" \t\r");
            return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        }
        start = end + 1;
    }
    return {};
}

} // namespace crashtrap
