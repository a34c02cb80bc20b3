#include "platform/browser/page_fetch.h"

#include "platform/net/curl_library.h"
#include "platform/text/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

namespace platform {

namespace {

constexpr const char *UserAgent =
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/38.0.2125.101 Safari/537.36";

struct Fetch {
    const CurlLibrary *curl;
    const FetchLimits *limits;
    const std::atomic<bool> *cancel;
    CURL *easy = nullptr;
    FetchResult result;
    bool tooLong = false;
    bool stoppedForMedia = false;
    bool stoppedAfterHeaders = false;
    bool headersChecked = false;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
};

// A status line of a radio server, or the media type of the final response, ends the transfer
// before its body: a live stream never ends.
bool checkHeaders(Fetch &fetch)
{
    if (fetch.headersChecked)
        return true;
    long code = 0;
    fetch.curl->easy_getinfo(fetch.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 300 && code < 400)
        return true; // a redirect: its headers say nothing of the final response
    fetch.headersChecked = true;
    if (fetch.result.media || isMediaContentType(fetch.result.contentType)) {
        fetch.result.media = true;
        fetch.stoppedForMedia = true;
        return false;
    }
    if (fetch.limits->headersOnly) {
        fetch.stoppedAfterHeaders = true;
        return false;
    }
    return true;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto &fetch = *static_cast<Fetch *>(user);
    const std::string line(data, size * count);
    fetch.lastActivity = std::chrono::steady_clock::now();
    if (line.rfind("HTTP/", 0) == 0) { // a new response (after a redirect) starts
        fetch.result.contentType.clear();
        fetch.result.charset.clear();
    } else if (platform::lowerAscii(line).rfind("icy-", 0) == 0 || line.rfind("ICY ", 0) == 0) {
        fetch.result.media = true;
    }
    if (line == "\r\n" || line == "\n")
        return checkHeaders(fetch) ? size * count : 0; // the end of one response's headers
    const auto colon = line.find(':');
    if (colon != std::string::npos &&
        platform::lowerAscii(platform::trim(line.substr(0, colon), " \t\r\n")) == "content-type") {
        const std::string value = platform::lowerAscii(platform::trim(line.substr(colon + 1), " \t\r\n"));
        fetch.result.contentType = std::string(platform::trim(value.substr(0, value.find(';')), " \t\r\n"));
        const auto at = value.find("charset=");
        if (at != std::string::npos) {
            std::string name = value.substr(at + 8);
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            fetch.result.charset = std::string(platform::trim(name.substr(0, name.find(';')), " \t\r\n"));
        }
    }
    return size * count;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto &fetch = *static_cast<Fetch *>(user);
    fetch.lastActivity = std::chrono::steady_clock::now();
    if (!checkHeaders(fetch))
        return 0;
    if (fetch.result.body.size() + size * count > fetch.limits->maxBytes) {
        fetch.tooLong = true;
        return 0;
    }
    fetch.result.body.append(data, size * count);
    return size * count;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto &fetch = *static_cast<Fetch *>(user);
    if (fetch.cancel->load())
        return 1;
    const auto idle = std::chrono::steady_clock::now() - fetch.lastActivity;
    return idle > std::chrono::milliseconds(fetch.limits->idleTimeoutMs) ? 1 : 0;
}

// The transfer in short polls, so that a cancel ends it within one of them.
CURLcode perform(const CurlLibrary &curl, CURL *easy, const std::atomic<bool> &cancel)
{
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM *)> multi(curl.multi_init(), curl.multi_cleanup);
    if (!multi || curl.multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        int running = 0;
        if (curl.multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        if (CURLMsg *message = curl.multi_info_read(multi.get(), &queued);
            message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        if (cancel.load())
            break;
        curl.multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    curl.multi_remove_handle(multi.get(), easy);
    return result;
}

} // namespace

bool isMediaContentType(const std::string &contentType)
{
    const std::string type = platform::lowerAscii(platform::trim(contentType, " \t\r\n"));
    if (type.rfind("audio/", 0) == 0 || type.rfind("video/", 0) == 0)
        return true;
    static const char *const others[] = {"application/ogg",          "application/vnd.ms-asf",
                                         "application/x-mpegurl",    "application/vnd.apple.mpegurl",
                                         "application/x-mms-framed", "application/vnd.rn-realmedia"};
    return std::find(std::begin(others), std::end(others), type) != std::end(others);
}

FetchResult fetchPage(const std::string &url, const FetchLimits &limits, const std::atomic<bool> &cancel)
{
    const CurlLibrary *curl = LoadCurlLibrary();
    if (!curl) {
        FetchResult missing;
        missing.error = kCurlMissing;
        return missing;
    }
    Fetch fetch {curl, &limits, &cancel, nullptr, {}};
    std::unique_ptr<CURL, void (*)(CURL *)> easy(curl->easy_init(), curl->easy_cleanup);
    if (!easy) {
        fetch.result.error = "curl_easy_init failed";
        return fetch.result;
    }
    char error[CURL_ERROR_SIZE] = {};
    CURL *e = easy.get();
    fetch.easy = e;
    curl->easy_setopt(e, CURLOPT_URL, url.c_str());
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, 15L);
    curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl->easy_setopt(e, CURLOPT_USERAGENT, UserAgent);
    curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl->easy_setopt(e, CURLOPT_HEADERDATA, &fetch);
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, &fetch);
    curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl->easy_setopt(e, CURLOPT_XFERINFODATA, &fetch);
    curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = perform(*curl, e, cancel);
    curl->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &fetch.result.status);
    char *effective = nullptr;
    curl->easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective);
    fetch.result.finalUrl = effective ? effective : url;
    if (code == CURLE_OK && !fetch.headersChecked)
        checkHeaders(fetch); // an empty body never reached the check
    FetchResult &result = fetch.result;
    if (result.media) {
        result.body.clear();
        result.ok = true;
    } else if (code != CURLE_OK && !fetch.stoppedAfterHeaders) {
        result.error = cancel.load()   ? "cancelled"
                       : fetch.tooLong ? "page larger than the limit"
                       : error[0]      ? error
                                       : curl->easy_strerror(code);
    } else if (result.status >= 400) {
        result.error = "HTTP status " + std::to_string(result.status);
    } else {
        result.ok = true;
    }
    return result;
}

} // namespace platform
