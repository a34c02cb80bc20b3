#pragma once

// The recorder's volume scale 0..65535 against PulseAudio's: 65535 is the server's 100 %, linearly
// (so 32768 is about 50 % on the server's own, cubic, display).

#include <cstdint>

namespace platform {

std::uint32_t pulseVolumeFromLevel(std::uint32_t level);
std::uint32_t levelFromPulseVolume(std::uint32_t volume);

} // namespace platform
