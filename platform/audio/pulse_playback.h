#pragma once

// Plays blocks of PCM on the server's default output, from a thread of its own.
//
// start() opens the stream in the calling thread; write() queues a block and returns at once; the
// playback thread hands each block to the server in turn and then runs blockDone, which must only
// wake the owner. stop() drops the blocks not yet handed over and the sound the server still holds,
// and closes the stream. Returns false on failure, with the reason in error and a log line. start,
// write, stop and the destructor belong to one thread.

#include "platform/audio/pcm_format.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace platform {

class PulsePlayback {
public:
    PulsePlayback() = default;
    ~PulsePlayback();
    PulsePlayback(const PulsePlayback &) = delete;
    PulsePlayback &operator=(const PulsePlayback &) = delete;

    bool start(const PcmFormat &format, std::function<void()> blockDone, std::string &error);
    void write(std::vector<std::uint8_t> block);
    void stop();
    bool running() const { return stream_ != nullptr; }

private:
    void playLoop();

    pa_simple *stream_ = nullptr;
    std::thread thread_;
    std::function<void()> blockDone_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool stopping_ = false;
};

} // namespace platform
