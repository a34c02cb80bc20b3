#include "platform/audio/pulse_playback.h"

#include "platform/diag/problem_log.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace platform {

PulsePlayback::~PulsePlayback()
{
    stop();
}

bool PulsePlayback::start(const PcmFormat &format, std::function<void()> blockDone, std::string &error)
{
    stop();
    pa_sample_spec spec;
    if (!toSampleSpec(format, spec, error)) {
        logProblem("PulsePlayback: " + error);
        return false;
    }
    int code = 0;
    stream_ = pa_simple_new(nullptr, "Ferlio", PA_STREAM_PLAYBACK, nullptr, "Prompt sound", &spec, nullptr,
                            nullptr, &code);
    if (!stream_) {
        error = pa_strerror(code);
        logProblem("PulsePlayback: cannot play: " + error);
        return false;
    }
    blockDone_ = std::move(blockDone);
    stopping_ = false;
    thread_ = std::thread([this] { playLoop(); });
    return true;
}

void PulsePlayback::write(std::vector<std::uint8_t> block)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(block));
    }
    wake_.notify_one();
}

void PulsePlayback::playLoop()
{
    for (;;) {
        std::vector<std::uint8_t> block;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            block = std::move(queue_.front());
            queue_.pop_front();
        }
        int code = 0;
        if (pa_simple_write(stream_, block.data(), block.size(), &code) < 0) {
            logProblem(std::string("PulsePlayback: writing stopped: ") + pa_strerror(code));
            return;
        }
        if (blockDone_)
            blockDone_();
    }
}

void PulsePlayback::stop()
{
    if (!stream_)
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    int code = 0;
    pa_simple_flush(stream_, &code);
    pa_simple_free(stream_);
    stream_ = nullptr;
    blockDone_ = nullptr;
}

} // namespace platform
