#pragma once

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, most significant bit first, no final inversion).
// It is the exception identity that duplicate detection compares, so its values must never change.
// Pure function, any thread.

#include <cstdint>
#include <string_view>

namespace crashtrap {

std::uint16_t CRC16(std::string_view data);

} // namespace crashtrap
