#include "platform/net/url_parts.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <memory>

namespace platform {
namespace {

struct UrlHandleFree {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

std::string part(CURLU *url, CURLUPart which)
{
    char *text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string value = text;
    curl_free(text);
    return value;
}

} // namespace

std::optional<UrlParts> parseUrl(const std::string &url)
{
    const std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts {part(handle.get(), CURLUPART_SCHEME), part(handle.get(), CURLUPART_HOST),
                    part(handle.get(), CURLUPART_USER)};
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
