#include "platform/audio/pulse_blocking_playback.h"

#include "platform/audio/pulse_library.h"
#include "platform/diag/problem_log.h"

#include <memory>

namespace platform {

bool playPcmAndWait(const PcmFormat &format, const std::vector<std::uint8_t> &samples,
                    const std::string &streamName, std::string &error)
{
    pa_sample_spec spec;
    if (!toSampleSpec(format, spec, error)) {
        logProblem("playPcmAndWait: " + error);
        return false;
    }
    if (!LoadPulseLibrary()) {
        error = kPulseMissing;
        logProblem("playPcmAndWait: " + error);
        return false;
    }
    int code = 0;
    std::unique_ptr<pa_simple, decltype(&pa_simple_free)> stream(
        Pulse().simple_new(nullptr, "Ferlio", PA_STREAM_PLAYBACK, nullptr, streamName.c_str(), &spec, nullptr,
                           nullptr, &code),
        Pulse().simple_free);
    if (!stream ||
        (!samples.empty() && Pulse().simple_write(stream.get(), samples.data(), samples.size(), &code) < 0) ||
        Pulse().simple_drain(stream.get(), &code) < 0) {
        error = Pulse().strerror(code);
        logProblem("playPcmAndWait: cannot play: " + error);
        return false;
    }
    return true;
}

} // namespace platform
