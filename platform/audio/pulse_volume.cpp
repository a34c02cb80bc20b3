#include "platform/audio/pulse_volume.h"

#include <pulse/volume.h>

#include <algorithm>

namespace platform {

std::uint32_t pulseVolumeFromLevel(std::uint32_t level)
{
    const std::uint64_t clamped = std::min<std::uint32_t>(level, 65535);
    return static_cast<std::uint32_t>((clamped * PA_VOLUME_NORM + 32767) / 65535);
}

std::uint32_t levelFromPulseVolume(std::uint32_t volume)
{
    const std::uint64_t clamped = std::min<std::uint32_t>(volume, PA_VOLUME_NORM);
    return static_cast<std::uint32_t>((clamped * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
}

} // namespace platform
