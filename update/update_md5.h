#pragma once

// MD5 digests of packages and locations as the update job compares them: 32 upper-case hexadecimal
// digits (RFC 1321), or an empty text on any error. Any thread may call.

#include <istream>
#include <string>

namespace ferlio {

// "" when the file is missing or unreadable.
std::string FileMD5(const std::string &fileName);
// The rest of the stream from its current position; "" when reading fails.
std::string StreamMD5(std::istream &stream);
std::string StrMD5(const std::string &text);

} // namespace ferlio
