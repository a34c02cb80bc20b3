#include "platform/audio/pulse_playback.h"

#include "platform/audio/pulse_library.h"
#include "platform/diag/problem_log.h"

#include <algorithm>

namespace platform {

PulsePlayback::~PulsePlayback()
{
    stop();
}

void PulsePlayback::stateChanged(pa_context *, void *userdata)
{
    Pulse().threaded_mainloop_signal(static_cast<PulsePlayback *>(userdata)->loop_, 0);
}

void PulsePlayback::streamStateChanged(pa_stream *, void *userdata)
{
    Pulse().threaded_mainloop_signal(static_cast<PulsePlayback *>(userdata)->loop_, 0);
}

void PulsePlayback::writeRequested(pa_stream *, std::size_t, void *userdata)
{
    static_cast<PulsePlayback *>(userdata)->feed();
}

bool PulsePlayback::start(const PcmFormat &format, std::function<void()> blockDone, std::string &error)
{
    stop();
    if (!connect(format, error)) {
        logProblem("PulsePlayback: cannot play: " + error);
        stop();
        return false;
    }
    Pulse().threaded_mainloop_lock(loop_);
    blockDone_ = std::move(blockDone);
    failed_ = false;
    Pulse().threaded_mainloop_unlock(loop_);
    return true;
}

bool PulsePlayback::connect(const PcmFormat &format, std::string &error)
{
    pa_sample_spec spec;
    if (!toSampleSpec(format, spec, error))
        return false;
    if (!LoadPulseLibrary()) {
        error = kPulseMissing;
        return false;
    }
    loop_ = Pulse().threaded_mainloop_new();
    if (!loop_ || !(context_ = Pulse().context_new(Pulse().threaded_mainloop_get_api(loop_), "Ferlio"))) {
        error = "no sound client";
        return false;
    }
    Pulse().context_set_state_callback(context_, &PulsePlayback::stateChanged, this);
    if (Pulse().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        Pulse().threaded_mainloop_start(loop_) < 0) {
        error = Pulse().strerror(Pulse().context_errno(context_));
        return false;
    }
    Pulse().threaded_mainloop_lock(loop_);
    pa_context_state_t state;
    while ((state = Pulse().context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        Pulse().threaded_mainloop_wait(loop_);
    bool ok = state == PA_CONTEXT_READY;
    if (ok)
        stream_ = Pulse().stream_new(context_, "Prompt sound", &spec, nullptr);
    ok = stream_ != nullptr;
    if (ok) {
        Pulse().stream_set_state_callback(stream_, &PulsePlayback::streamStateChanged, this);
        Pulse().stream_set_write_callback(stream_, &PulsePlayback::writeRequested, this);
        // The flags of the simple client this replaced, so the output's timing stays as it was.
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                                             PA_STREAM_AUTO_TIMING_UPDATE);
        ok = Pulse().stream_connect_playback(stream_, nullptr, nullptr, flags, nullptr, nullptr) == 0;
    }
    pa_stream_state_t streamState = PA_STREAM_FAILED;
    while (ok && (streamState = Pulse().stream_get_state(stream_)) != PA_STREAM_READY &&
           PA_STREAM_IS_GOOD(streamState))
        Pulse().threaded_mainloop_wait(loop_);
    ok = ok && streamState == PA_STREAM_READY;
    if (!ok)
        error = Pulse().strerror(Pulse().context_errno(context_));
    Pulse().threaded_mainloop_unlock(loop_);
    return ok;
}

void PulsePlayback::write(std::vector<std::uint8_t> block)
{
    if (!stream_ || block.empty())
        return;
    Pulse().threaded_mainloop_lock(loop_);
    queue_.push_back(std::move(block));
    feed();
    Pulse().threaded_mainloop_unlock(loop_);
}

void PulsePlayback::feed()
{
    while (!failed_ && !queue_.empty()) {
        const std::size_t room = Pulse().stream_writable_size(stream_);
        if (room == 0 || room == std::size_t(-1))
            return;
        const std::vector<std::uint8_t> &block = queue_.front();
        const std::size_t bytes = std::min(room, block.size() - frontOffset_);
        if (Pulse().stream_write(stream_, block.data() + frontOffset_, bytes, nullptr, 0, PA_SEEK_RELATIVE) <
            0) {
            logProblem(std::string("PulsePlayback: writing stopped: ") +
                       Pulse().strerror(Pulse().context_errno(context_)));
            failed_ = true;
            queue_.clear();
            return;
        }
        frontOffset_ += bytes;
        if (frontOffset_ < block.size())
            continue;
        queue_.pop_front();
        frontOffset_ = 0;
        if (blockDone_)
            blockDone_();
    }
}

std::size_t PulsePlayback::queuedBytes()
{
    if (!loop_)
        return 0;
    Pulse().threaded_mainloop_lock(loop_);
    std::size_t bytes = 0;
    for (const auto &block : queue_)
        bytes += block.size();
    bytes -= frontOffset_;
    Pulse().threaded_mainloop_unlock(loop_);
    return bytes;
}

// Nothing here waits for the server: disconnecting drops what it still holds, and the client
// thread only leaves its poll.
void PulsePlayback::stop()
{
    if (!loop_)
        return;
    Pulse().threaded_mainloop_lock(loop_);
    queue_.clear();
    frontOffset_ = 0;
    blockDone_ = nullptr;
    if (stream_) {
        Pulse().stream_set_state_callback(stream_, nullptr, nullptr);
        Pulse().stream_set_write_callback(stream_, nullptr, nullptr);
        Pulse().stream_disconnect(stream_);
        Pulse().stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        Pulse().context_set_state_callback(context_, nullptr, nullptr);
        Pulse().context_disconnect(context_);
    }
    Pulse().threaded_mainloop_unlock(loop_);
    Pulse().threaded_mainloop_stop(loop_);
    if (context_)
        Pulse().context_unref(context_);
    context_ = nullptr;
    Pulse().threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

} // namespace platform
