#include "platform/net/url_parts.h"

#include "platform/net/curl_library.h"

#include <arpa/inet.h>
#include <memory>

namespace platform {
namespace {

struct UrlHandleFree {
    const CurlLibrary *curl;
    void operator()(CURLU *url) const { curl->url_cleanup(url); }
};

std::string part(const CurlLibrary &curl, CURLU *url, CURLUPart which)
{
    char *text = nullptr;
    if (curl.url_get(url, which, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string value = text;
    curl.free(text);
    return value;
}

} // namespace

std::optional<UrlParts> parseUrl(const std::string &url)
{
    const CurlLibrary *curl = LoadCurlLibrary();
    if (!curl)
        return std::nullopt;
    const std::unique_ptr<CURLU, UrlHandleFree> handle(curl->url(), UrlHandleFree {curl});
    if (!handle ||
        curl->url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts {part(*curl, handle.get(), CURLUPART_SCHEME), part(*curl, handle.get(), CURLUPART_HOST),
                    part(*curl, handle.get(), CURLUPART_USER)};
    if (parts.scheme.empty() || parts.host.empty())
        return std::nullopt;
    return parts;
}

bool isLoopbackIPv4(const std::string &host)
{
    in_addr address {};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

} // namespace platform
