#pragma once

// What an update description says of one package: its MD5 (32 upper-case hexadecimal digits, as
// older sites give it), and, on signed sites, its SHA-256 (64 hexadecimal digits) and size in
// bytes (keys SHA256 and Size, which older readers skip). Any thread may call.

#include "update/update_description.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ferlio {

struct TPackageFacts {
    std::string md5;
    std::string sha256;     // lower-case; "" when not given or not 64 hexadecimal digits
    std::int64_t size = -1; // -1 when not given or not a whole number

    bool signedFacts() const { return !sha256.empty() && size >= 0; }
};

TPackageFacts ReadPackageFacts(const TUpdateDescription &description, std::string_view section);

// "" when the file matches every fact given; otherwise why not. The MD5 compares without regard
// to letter case.
std::string PackageMismatch(const std::string &fileName, const TPackageFacts &facts);

} // namespace ferlio
