#pragma once

// MD5 digests (RFC 1321) as 32 upper-case hexadecimal digits, the form package descriptions carry.
// Md5 is fed in pieces by one thread; the free functions are thread-safe.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Md5 {
public:
    Md5();
    void update(const void *data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest; the object is spent afterwards.
    std::array<std::uint8_t, 16> finish();
    std::string finishHex();

private:
    void block(const std::uint8_t *data);

    std::uint32_t state_[4];
    std::uint64_t length_ = 0;
    std::uint8_t buffer_[64];
};

std::string md5Hex(std::string_view bytes);
// Nothing when the file is missing or cannot be read, with a log line.
std::optional<std::string> fileMd5Hex(const std::string &path);

} // namespace platform
