#pragma once

// Records from one source of the sound server on a thread of its own and hands the sound over in
// buffers of a fixed size.
//
// start() opens the stream in the calling thread (so that a refusal is known at once) and starts
// the capture thread; notify runs on that thread whenever a buffer is ready, and only wakes the
// owner, who collects the buffers with takeBuffers() from its own thread. stop() joins the thread
// within one fragment (50 ms) and queues what was recorded since the last full buffer as a last,
// shorter buffer, so nothing is lost. Returns false on failure, with the reason in error and a log
// line. start, stop and the destructor belong to one thread; takeBuffers may be called from any.

#include "platform/audio/pcm_format.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace platform {

class PulseCapture {
public:
    using Buffer = std::vector<std::uint8_t>;

    PulseCapture() = default;
    ~PulseCapture();
    PulseCapture(const PulseCapture &) = delete;
    PulseCapture &operator=(const PulseCapture &) = delete;

    // source "" records from the server's default source.
    bool start(const std::string &source, const PcmFormat &format, std::size_t bufferBytes,
               std::function<void()> notify, std::string &error);
    void stop();
    bool running() const { return stream_ != nullptr; }

    std::deque<Buffer> takeBuffers();

private:
    void captureLoop(std::size_t fragmentBytes);
    void queueBuffer(Buffer buffer);

    pa_simple *stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_ {false};
    std::function<void()> notify_;
    std::size_t bufferBytes_ = 0;
    Buffer current_;
    std::mutex mutex_;
    std::deque<Buffer> ready_;
};

} // namespace platform
