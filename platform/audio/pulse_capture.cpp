#include "platform/audio/pulse_capture.h"

#include "platform/audio/pulse_library.h"
#include "platform/diag/problem_log.h"

#include <algorithm>
#include <utility>

namespace platform {

PulseCapture::~PulseCapture()
{
    stop();
}

bool PulseCapture::start(const std::string &source, const PcmFormat &format, std::size_t bufferBytes,
                         std::function<void()> notify, std::string &error)
{
    stop();
    pa_sample_spec spec;
    if (!toSampleSpec(format, spec, error)) {
        logProblem("PulseCapture: " + error);
        return false;
    }
    if (!LoadPulseLibrary()) {
        error = kPulseMissing;
        logProblem("PulseCapture: " + error);
        return false;
    }
    // Small fragments so that stop() returns quickly.
    const std::size_t block = static_cast<std::size_t>(format.blockAlign());
    const std::size_t fragment = std::max<std::size_t>(block, format.bytesPerSecond() / 20 / block * block);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(fragment);
    int code = 0;
    stream_ =
        Pulse().simple_new(nullptr, "Ferlio", PA_STREAM_RECORD, source.empty() ? nullptr : source.c_str(),
                           "Recording", &spec, nullptr, &attr, &code);
    if (!stream_) {
        error = Pulse().strerror(code);
        logProblem("PulseCapture: cannot record from \"" + source + "\": " + error);
        return false;
    }
    notify_ = std::move(notify);
    bufferBytes_ = std::max<std::size_t>(bufferBytes / block * block, block);
    current_.clear();
    current_.reserve(bufferBytes_);
    {
        std::lock_guard lock(mutex_);
        ready_.clear();
    }
    stopping_ = false;
    thread_ = std::thread([this, fragment] { captureLoop(fragment); });
    return true;
}

void PulseCapture::captureLoop(std::size_t fragmentBytes)
{
    Buffer fragment(fragmentBytes);
    while (!stopping_) {
        int code = 0;
        if (Pulse().simple_read(stream_, fragment.data(), fragment.size(), &code) < 0) {
            logProblem(std::string("PulseCapture: reading stopped: ") + Pulse().strerror(code));
            return;
        }
        std::size_t at = 0;
        while (at < fragment.size()) {
            const std::size_t take = std::min(fragment.size() - at, bufferBytes_ - current_.size());
            current_.insert(current_.end(), fragment.begin() + at, fragment.begin() + at + take);
            at += take;
            if (current_.size() == bufferBytes_) {
                queueBuffer(std::move(current_));
                current_ = Buffer();
                current_.reserve(bufferBytes_);
            }
        }
    }
}

void PulseCapture::queueBuffer(Buffer buffer)
{
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(buffer));
    }
    if (notify_)
        notify_();
}

void PulseCapture::stop()
{
    if (!stream_)
        return;
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    Pulse().simple_free(stream_);
    stream_ = nullptr;
    if (!current_.empty()) {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(current_));
    }
    current_ = Buffer();
    notify_ = nullptr;
}

std::deque<PulseCapture::Buffer> PulseCapture::takeBuffers()
{
    std::lock_guard lock(mutex_);
    return std::exchange(ready_, {});
}

} // namespace platform
