#include "crashreport/codec/crc32.h"

#include <array>

namespace crashtrap {

namespace {

const std::array<std::uint32_t, 256> &Table()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

std::uint32_t CRC32(std::uint32_t crc, const void *data, std::size_t size)
{
    const auto &table = Table();
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::uint32_t c = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

} // namespace crashtrap
