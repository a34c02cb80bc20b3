#pragma once

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final complement).
// The table is built on first use; thread-safe.

#include <cstddef>
#include <cstdint>

namespace crashtrap {

// Continues a running CRC: pass the previous result (0 to start).
std::uint32_t CRC32(std::uint32_t crc, const void *data, std::size_t size);

} // namespace crashtrap
