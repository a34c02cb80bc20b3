#pragma once

// Interleaved PCM as the sound server takes it: 8-bit unsigned or 16-bit signed little-endian samples.

#include <pulse/sample.h>

#include <string>

namespace platform {

struct PcmFormat {
    int rate = 44100; // frames per second
    int bits = 16;    // 8 or 16
    int channels = 2;

    int blockAlign() const { return channels * bits / 8; }
    int bytesPerSecond() const { return blockAlign() * rate; }
};

// False (with the reason in error) for a format the server does not take.
bool toSampleSpec(const PcmFormat &format, pa_sample_spec &spec, std::string &error);

} // namespace platform
