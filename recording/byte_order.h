#pragma once

// Little- and big-endian integers in byte buffers, for the file formats of this folder.

#include <cstdint>

namespace ferlio {

inline void PutLE16(std::uint8_t *at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutLE32(std::uint8_t *at, std::uint32_t value)
{
    PutLE16(at, static_cast<std::uint16_t>(value));
    PutLE16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

inline std::uint16_t GetLE16(const std::uint8_t *at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t GetLE32(const std::uint8_t *at)
{
    return GetLE16(at) | static_cast<std::uint32_t>(GetLE16(at + 2)) << 16;
}

inline std::uint32_t GetBE32(const std::uint8_t *at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

inline void PutBE32(std::uint8_t *at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

} // namespace ferlio
