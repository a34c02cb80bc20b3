#pragma once

// Plays one buffer of PCM on the server's default output and returns when the server has played it
// (in place of the system's synchronous PlaySound). Blocks the calling thread; any thread. Returns
// false on failure, with the reason in error and a log line.

#include "platform/audio/pcm_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

bool playPcmAndWait(const PcmFormat &format, const std::vector<std::uint8_t> &samples,
                    const std::string &streamName, std::string &error);

} // namespace platform
