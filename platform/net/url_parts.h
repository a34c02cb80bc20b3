#pragma once

// A location taken apart by libcurl's URL parser, the same one that later fetches it, so that a
// check on the host sees the host the transfer will reach. Any thread may call.

#include <optional>
#include <string>

namespace platform {

struct UrlParts {
    std::string scheme; // lower-case
    std::string host;   // as curl normalised it (numeric IPv4 addresses in dotted quads)
    std::string user;   // "" when the location names none
};

// Nothing when curl cannot read the text as an absolute location, or libcurl cannot be loaded.
std::optional<UrlParts> parseUrl(const std::string &url);

// Whether host is a numeric IPv4 address in 127.0.0.0/8.
bool isLoopbackIPv4(const std::string &host);

} // namespace platform
