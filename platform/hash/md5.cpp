#include "platform/hash/md5.h"

#include "platform/diag/problem_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

inline std::uint32_t rotl(std::uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

inline std::uint32_t load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4); // little-endian host (x86-64), as MD5 wants
    return v;
}

} // namespace

Md5::Md5() : state_ {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::block(const std::uint8_t *data)
{
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = load32(data + 4 * i);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

#define MD5_STEP(f, w, x, y, z, k, s) w = rotl(w + f(x, y, z) + (k), s) + x
#define F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define H(x, y, z) ((x) ^ (y) ^ (z))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))
    MD5_STEP(F, a, b, c, d, m[0] + 0xd76aa478, 7);
    MD5_STEP(F, d, a, b, c, m[1] + 0xe8c7b756, 12);
    MD5_STEP(F, c, d, a, b, m[2] + 0x242070db, 17);
    MD5_STEP(F, b, c, d, a, m[3] + 0xc1bdceee, 22);
    MD5_STEP(F, a, b, c, d, m[4] + 0xf57c0faf, 7);
    MD5_STEP(F, d, a, b, c, m[5] + 0x4787c62a, 12);
    MD5_STEP(F, c, d, a, b, m[6] + 0xa8304613, 17);
    MD5_STEP(F, b, c, d, a, m[7] + 0xfd469501, 22);
    MD5_STEP(F, a, b, c, d, m[8] + 0x698098d8, 7);
    MD5_STEP(F, d, a, b, c, m[9] + 0x8b44f7af, 12);
    MD5_STEP(F, c, d, a, b, m[10] + 0xffff5bb1, 17);
    MD5_STEP(F, b, c, d, a, m[11] + 0x895cd7be, 22);
    MD5_STEP(F, a, b, c, d, m[12] + 0x6b901122, 7);
    MD5_STEP(F, d, a, b, c, m[13] + 0xfd987193, 12);
    MD5_STEP(F, c, d, a, b, m[14] + 0xa679438e, 17);
    MD5_STEP(F, b, c, d, a, m[15] + 0x49b40821, 22);
    MD5_STEP(G, a, b, c, d, m[1] + 0xf61e2562, 5);
    MD5_STEP(G, d, a, b, c, m[6] + 0xc040b340, 9);
    MD5_STEP(G, c, d, a, b, m[11] + 0x265e5a51, 14);
    MD5_STEP(G, b, c, d, a, m[0] + 0xe9b6c7aa, 20);
    MD5_STEP(G, a, b, c, d, m[5] + 0xd62f105d, 5);
    MD5_STEP(G, d, a, b, c, m[10] + 0x02441453, 9);
    MD5_STEP(G, c, d, a, b, m[15] + 0xd8a1e681, 14);
    MD5_STEP(G, b, c, d, a, m[4] + 0xe7d3fbc8, 20);
    MD5_STEP(G, a, b, c, d, m[9] + 0x21e1cde6, 5);
    MD5_STEP(G, d, a, b, c, m[14] + 0xc33707d6, 9);
    MD5_STEP(G, c, d, a, b, m[3] + 0xf4d50d87, 14);
    MD5_STEP(G, b, c, d, a, m[8] + 0x455a14ed, 20);
    MD5_STEP(G, a, b, c, d, m[13] + 0xa9e3e905, 5);
    MD5_STEP(G, d, a, b, c, m[2] + 0xfcefa3f8, 9);
    MD5_STEP(G, c, d, a, b, m[7] + 0x676f02d9, 14);
    MD5_STEP(G, b, c, d, a, m[12] + 0x8d2a4c8a, 20);
    MD5_STEP(H, a, b, c, d, m[5] + 0xfffa3942, 4);
    MD5_STEP(H, d, a, b, c, m[8] + 0x8771f681, 11);
    MD5_STEP(H, c, d, a, b, m[11] + 0x6d9d6122, 16);
    MD5_STEP(H, b, c, d, a, m[14] + 0xfde5380c, 23);
    MD5_STEP(H, a, b, c, d, m[1] + 0xa4beea44, 4);
    MD5_STEP(H, d, a, b, c, m[4] + 0x4bdecfa9, 11);
    MD5_STEP(H, c, d, a, b, m[7] + 0xf6bb4b60, 16);
    MD5_STEP(H, b, c, d, a, m[10] + 0xbebfbc70, 23);
    MD5_STEP(H, a, b, c, d, m[13] + 0x289b7ec6, 4);
    MD5_STEP(H, d, a, b, c, m[0] + 0xeaa127fa, 11);
    MD5_STEP(H, c, d, a, b, m[3] + 0xd4ef3085, 16);
    MD5_STEP(H, b, c, d, a, m[6] + 0x04881d05, 23);
    MD5_STEP(H, a, b, c, d, m[9] + 0xd9d4d039, 4);
    MD5_STEP(H, d, a, b, c, m[12] + 0xe6db99e5, 11);
    MD5_STEP(H, c, d, a, b, m[15] + 0x1fa27cf8, 16);
    MD5_STEP(H, b, c, d, a, m[2] + 0xc4ac5665, 23);
    MD5_STEP(I, a, b, c, d, m[0] + 0xf4292244, 6);
    MD5_STEP(I, d, a, b, c, m[7] + 0x432aff97, 10);
    MD5_STEP(I, c, d, a, b, m[14] + 0xab9423a7, 15);
    MD5_STEP(I, b, c, d, a, m[5] + 0xfc93a039, 21);
    MD5_STEP(I, a, b, c, d, m[12] + 0x655b59c3, 6);
    MD5_STEP(I, d, a, b, c, m[3] + 0x8f0ccc92, 10);
    MD5_STEP(I, c, d, a, b, m[10] + 0xffeff47d, 15);
    MD5_STEP(I, b, c, d, a, m[1] + 0x85845dd1, 21);
    MD5_STEP(I, a, b, c, d, m[8] + 0x6fa87e4f, 6);
    MD5_STEP(I, d, a, b, c, m[15] + 0xfe2ce6e0, 10);
    MD5_STEP(I, c, d, a, b, m[6] + 0xa3014314, 15);
    MD5_STEP(I, b, c, d, a, m[13] + 0x4e0811a1, 21);
    MD5_STEP(I, a, b, c, d, m[4] + 0xf7537e82, 6);
    MD5_STEP(I, d, a, b, c, m[11] + 0xbd3af235, 10);
    MD5_STEP(I, c, d, a, b, m[2] + 0x2ad7d2bb, 15);
    MD5_STEP(I, b, c, d, a, m[9] + 0xeb86d391, 21);
#undef MD5_STEP
#undef F
#undef G
#undef H
#undef I

    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::update(const void *data, std::size_t size)
{
    auto *p = static_cast<const std::uint8_t *>(data);
    std::size_t used = length_ % 64;
    length_ += size;
    if (used) {
        const std::size_t take = std::min(size, 64 - used);
        std::memcpy(buffer_ + used, p, take);
        p += take;
        size -= take;
        if (used + take < 64)
            return;
        block(buffer_);
    }
    for (; size >= 64; p += 64, size -= 64)
        block(p);
    std::memcpy(buffer_, p, size);
}

std::array<std::uint8_t, 16> Md5::finish()
{
    const std::uint64_t bits = length_ * 8;
    static const std::uint8_t padding[64] = {0x80};
    update(padding, 1 + (119 - length_ % 64) % 64);
    std::uint8_t tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    update(tail, 8);
    std::array<std::uint8_t, 16> digest;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
    return digest;
}

std::string Md5::finishHex()
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : finish()) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string md5Hex(std::string_view bytes)
{
    Md5 md5;
    md5.update(bytes);
    return md5.finishHex();
}

std::optional<std::string> fileMd5Hex(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logProblem("md5: cannot open " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    Md5 md5;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            logProblem("md5: cannot read " + path + ": " + std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        md5.update(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return md5.finishHex();
}

} // namespace platform
