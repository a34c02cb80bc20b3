#pragma once

// One blocking fetch of a page or a picture over libcurl (http, https, file), for the browser's
// worker thread. A response whose Content-Type is audio or video, or that answers like a radio
// server (ICY), is not read at all: it is a media stream, not a page. Bodies are capped; a longer
// body fails. Redirects are followed (at most 15); gzip and deflate bodies are inflated; proxies
// come from the environment, as a browser's would. Cancel from any thread ends the fetch at once.

#include <atomic>
#include <cstddef>
#include <string>

namespace platform {

struct FetchResult {
    bool ok = false;         // a body arrived with a status below 400
    bool media = false;      // a media stream answered; body empty
    long status = 0;         // HTTP status, 0 for other schemes or when no answer came
    std::string contentType; // lower-case, without parameters
    std::string charset;     // from the Content-Type, lower-case; "" when none
    std::string finalUrl;    // after redirects
    std::string body;
    std::string error; // why it failed
};

struct FetchLimits {
    long connectTimeoutMs = 10000;
    long idleTimeoutMs = 15000; // longest wait for the next byte
    std::size_t maxBytes = 8 * 1024 * 1024;
    bool headersOnly = false; // stop after the final response's headers: ok, with an empty body
};

FetchResult fetchPage(const std::string &url, const FetchLimits &limits, const std::atomic<bool> &cancel);

// True for Content-Types that carry sound or pictures in motion rather than a page.
bool isMediaContentType(const std::string &contentType);

} // namespace platform
