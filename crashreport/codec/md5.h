#pragma once

// MD5 (RFC 1321). Md5 hashes data given in pieces; MD5Buffer hashes one buffer.
// One Md5 object belongs to one thread; the free functions may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace crashtrap {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
public:
    Md5();
    void update(const void *data, std::size_t length);
    // Ends the hash; the object must not be updated afterwards.
    Md5Digest finish();

private:
    void transform(const std::uint8_t *block, std::size_t blocks);

    std::uint32_t state_[4];
    std::uint64_t length_ = 0;
    std::uint8_t buffer_[64];
};

void MD5Buffer(Md5Digest &digest, const void *buffer, std::size_t length);
// 32 lower-case hexadecimal digits.
std::string Md5Hex(const Md5Digest &digest);

} // namespace crashtrap
