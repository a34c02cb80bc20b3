#pragma once

// Several digests of one file from a single reading of it, so that a package checked by MD5 and
// SHA-256 is read once. Any thread may call.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Digest { Md5, Sha256 };

// The digests in the order asked, in hexadecimal: MD5 upper-case (as package descriptions carry
// it), SHA-256 lower-case. Nothing when the file is missing or cannot be read, with a log line.
std::optional<std::vector<std::string>> fileDigestsHex(const std::string &path,
                                                       std::initializer_list<Digest> digests);

// Bytes as hexadecimal digits, two a byte.
std::string hexText(const unsigned char *bytes, std::size_t size, bool upper);

} // namespace platform
