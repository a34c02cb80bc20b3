#pragma once

// Plays blocks of PCM on the server's default output, fed from the sound client's own thread.
//
// start() opens the stream in the calling thread; write() queues a block and returns at once; the
// client thread hands the queued sound over as the server asks for it and runs blockDone once a
// block is wholly handed over; blockDone must only wake the owner. stop() drops the blocks not yet
// handed over and the sound the server still holds, and closes the stream without waiting for the
// output: a server that takes no more sound never holds it up, and no blockDone runs after it.
// Returns false on failure, with the reason in error and a log line. start, write, stop and the
// destructor belong to one thread.

#include "platform/audio/pcm_format.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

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
    // Bytes written but not yet taken by the server.
    std::size_t queuedBytes();

private:
    bool connect(const PcmFormat &format, std::string &error);
    // Client thread, loop locked.
    void feed();
    static void stateChanged(pa_context *, void *userdata);
    static void streamStateChanged(pa_stream *, void *userdata);
    static void writeRequested(pa_stream *, std::size_t, void *userdata);

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    std::function<void()> blockDone_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::size_t frontOffset_ = 0; // bytes of the front block already handed over
    bool failed_ = false;
};

} // namespace platform
