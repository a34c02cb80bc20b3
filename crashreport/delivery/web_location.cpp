#include "crashreport/delivery/web_location.h"

#include "crashreport/core/text_utils.h"

#include <cctype>

namespace crashtrap {

namespace {

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool AllNameChars(std::string_view text)
{
    for (char c : text)
        if (!IsNameChar(c))
            return false;
    return true;
}

} // namespace

bool IsHttpsScheme(std::string_view scheme)
{
    return CompareTextNoCase(scheme, "https");
}

uint16_t DefaultWebPort(const TWebLocation &location)
{
    if (location.Port != 0)
        return location.Port;
    return IsHttpsScheme(location.Scheme) ? 443 : 80;
}

bool SplitWebLocation(std::string_view location, TWebLocation &out)
{
    out = TWebLocation {};
    std::string rest(TrimBlanks(location));
    if (!rest.ends_with('/'))
        rest += '/';

    auto schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos && schemeEnd > 0 && AllNameChars(rest.substr(0, schemeEnd))) {
        out.Scheme = rest.substr(0, schemeEnd);
        rest.erase(0, schemeEnd + 3);
    }
    // The authority runs to the first "/"; credentials end at its last "@".
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    rest.erase(0, slash);
    auto at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string credentials = authority.substr(0, at);
        authority.erase(0, at + 1);
        auto colon = credentials.find(':');
        out.User = credentials.substr(0, colon);
        if (colon != std::string::npos)
            out.Password = credentials.substr(colon + 1);
    }
    auto colon = authority.rfind(':');
    if (colon != std::string::npos) {
        std::string port = authority.substr(colon + 1);
        authority.erase(colon);
        if (port.empty() || port.size() > 5)
            return false;
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        int value = std::stoi(port);
        if (value < 1 || value > 65535)
            return false;
        out.Port = static_cast<uint16_t>(value);
    }
    if (authority.empty() || !AllNameChars(authority))
        return false;
    out.Host = authority;

    rest.pop_back(); // the "/" that always ends it here
    auto query = rest.find('?');
    if (query != std::string::npos)
        rest.erase(query);
    out.Path = rest.empty() ? "/" : rest;
    return true;
}

} // namespace crashtrap
