#include "platform/audio/pcm_format.h"

namespace platform {

bool toSampleSpec(const PcmFormat &format, pa_sample_spec &spec, std::string &error)
{
    spec.format = format.bits == 8 ? PA_SAMPLE_U8 : format.bits == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_INVALID;
    spec.rate = static_cast<std::uint32_t>(format.rate);
    spec.channels = static_cast<std::uint8_t>(format.channels);
    // What pa_sample_spec_valid checks, without loading the sound libraries.
    if (format.channels < 1 || format.channels > static_cast<int>(PA_CHANNELS_MAX) || format.rate <= 0 ||
        spec.rate > PA_RATE_MAX || spec.format == PA_SAMPLE_INVALID) {
        error = "unsupported sample format: " + std::to_string(format.rate) + " Hz, " +
                std::to_string(format.bits) + " bits, " + std::to_string(format.channels) + " channels";
        return false;
    }
    return true;
}

} // namespace platform
