#pragma once

// Splits a web location ("https://user:pass@host:8443/path/?query") into its parts. The path starts
// with "/" and has no query; one final "/" of the location is dropped ("/mantis/" gives "/mantis").
// Pure functions, any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace crashtrap {

struct TWebLocation {
    std::string Scheme; // as written; empty when none
    std::string User, Password;
    std::string Host;
    uint16_t Port = 0;      // 0 when the location gives none
    std::string Path = "/"; // "/mantis/", "/upload.php"
};

// False for a location whose port is not a number (or out of range) or whose host is empty or holds
// characters other than letters, digits, "-" and ".".
bool SplitWebLocation(std::string_view location, TWebLocation &out);

// The port to use: the given one, else 443 for "https" (any case), else 80.
uint16_t DefaultWebPort(const TWebLocation &location);
bool IsHttpsScheme(std::string_view scheme);

} // namespace crashtrap
