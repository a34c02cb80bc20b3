#include "crashreport/codec/base64.h"

#include <array>
#include <cstdint>

namespace crashtrap {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::uint8_t, 256> makeReverse()
{
    std::array<std::uint8_t, 256> table {};
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto kReverse = makeReverse();

} // namespace

void EncodeBase64Buffer(const void *bytes, std::size_t length, std::string &out)
{
    auto *p = static_cast<const std::uint8_t *>(bytes);
    out.clear();
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < length) {
        const bool two = i + 1 < length;
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (two ? std::uint32_t(p[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
}

std::string EncodeBase64(std::string_view data)
{
    std::string out;
    EncodeBase64Buffer(data.data(), data.size(), out);
    return out;
}

std::string DecodeBase64(std::string_view text)
{
    const std::size_t n = text.size();
    if (n == 0 || n % 4 != 0)
        return {};
    std::size_t size = 3 * (n / 4);
    if (text[n - 2] == '=')
        size -= 2;
    else if (text[n - 1] == '=')
        size -= 1;
    std::string out;
    out.reserve(3 * (n / 4));
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j)
            v = (v << 6) | kReverse[static_cast<unsigned char>(text[i + j])];
        out += static_cast<char>(v >> 16);
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v);
    }
    out.resize(size);
    return out;
}

} // namespace crashtrap
