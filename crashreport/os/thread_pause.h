#pragma once

// Pausing other threads of this process while a report is processed. A paused thread waits inside a
// signal handler (kThreadPauseSignal) until it is released; it runs no code of its own meanwhile, but
// keeps whatever locks it held, so processing must not need them (it has its own allocator arena).
// One pause at a time in the whole process; the destructor releases.

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace crashtrap {

// A thread of the process as the pause decision sees it.
struct TPauseCandidate {
    std::uint32_t ThreadId = 0;
    bool Main = false;
    bool Listed = false; // created through the runtime while the reporter was installed
};

// The threads the behaviour options pause: those not created through the runtime with bit 0x04, the
// main thread and runtime-created ones with bit 0x01, the main thread not when bit 0x02 is set too.
// The processing thread and the exception's thread never.
std::vector<std::uint32_t> ThreadsToPause(std::uint16_t behaviourOptions,
                                          const std::vector<TPauseCandidate> &threads,
                                          std::uint32_t processingThread, std::uint32_t exceptionThread);

class TThreadPause {
public:
    TThreadPause() = default;
    TThreadPause(const TThreadPause &) = delete;
    TThreadPause &operator=(const TThreadPause &) = delete;
    ~TThreadPause() { Release(); }

    // Pauses the threads; those that are gone or do not answer within `timeoutMs` are left running.
    // Returns how many are paused.
    int Pause(const std::vector<std::uint32_t> &threads, int timeoutMs = 1000);
    // Lets every paused thread go on and waits until they have left the handler.
    void Release();
    int Count() const { return paused_; }

private:
    int paused_ = 0;
};

} // namespace crashtrap
