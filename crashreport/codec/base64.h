#pragma once

// Base64 with the RFC 4648 alphabet and "=" padding; the output of an encode is 4 x ceil(n / 3) long.
// Decoding never fails: an empty or malformed-length input (not a multiple of 4) gives an empty
// result, and characters outside the alphabet decode through the reverse table as 0 bits.
// Pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace crashtrap {

std::string EncodeBase64(std::string_view data);
void EncodeBase64Buffer(const void *bytes, std::size_t length, std::string &out);
std::string DecodeBase64(std::string_view text);

} // namespace crashtrap
