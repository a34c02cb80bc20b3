/*
 * Takes a location apart from the front, erasing from a working copy each piece it has read, so
 * the user information must go before the host and the host before the path.
 */
#include "update/download/ftp_location.h"

#include <charconv>
#include <strings.h>

namespace ferlio {

std::optional<FtpLocation> ParseFtpLocation(const std::string &location)
{
    if (location.size() < 6 || strncasecmp(location.c_str(), "ftp://", 6) != 0)
        return std::nullopt;
    std::string rest = location.substr(6);
    FtpLocation result;
    const auto slash = rest.find('/');
    const auto at = rest.find('@');
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        const std::string userInfo = rest.substr(0, at);
        const auto colon = userInfo.find(':');
        // Without a ':' the position is npos and substr() takes the whole text, so "u" gives user
        // "u" and an empty password.
        result.user = userInfo.substr(0, colon);
        if (colon != std::string::npos)
            result.password = userInfo.substr(colon + 1);
        rest.erase(0, at + 1);
    }
    const auto hostEnd = rest.find('/');
    if (hostEnd == std::string::npos)
        return std::nullopt;
    const std::string hostPort = rest.substr(0, hostEnd);
    rest.erase(0, hostEnd + 1);
    const auto colon = hostPort.find(':');
    result.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string portText = hostPort.substr(colon + 1);
        int port = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars() stops at the first character that is no digit, so "21x" parses as 21 but
        // fails the end test.
        if (error == std::errc() && end == portText.data() + portText.size() && port > 0 && port < 65536)
            result.port = port;
    }
    if (result.user.empty())
        result.user = "anonymous";
    const auto lastSlash = rest.rfind('/');
    // "a/b/f.zip" splits into "a/b/" and "f.zip"; "a/b/" gives an empty name and still counts as
    // parsed.
    if (lastSlash != std::string::npos) {
        result.folder = rest.substr(0, lastSlash + 1);
        result.name = rest.substr(lastSlash + 1);
    } else {
        result.name = rest;
    }
    return result;
}

} // namespace ferlio
