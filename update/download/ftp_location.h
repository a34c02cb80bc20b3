#pragma once

// An "ftp://" location taken apart: "ftp://[user[:password]@]host[:port]/[folders/]name". The
// user information is looked for only before the first '/' after the host, so a '@' in a path
// stays part of the path. A port that is not a number, or is out of range, becomes 21; a missing
// user is "anonymous". Nothing when the scheme is not "ftp://" (any case) or no '/' follows the
// host.

#include <optional>
#include <string>

namespace ferlio {

struct FtpLocation {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    std::string folder; // "" or "a/b/", with its trailing '/'
    std::string name;
};

std::optional<FtpLocation> ParseFtpLocation(const std::string &location);

} // namespace ferlio
