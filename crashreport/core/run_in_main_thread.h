#pragma once

// Runs procedures on the thread that processes exceptions: another thread hands its procedure over and
// sleeps in 10 ms steps until the processing thread has run it. Exceptions of a procedure are swallowed.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace crashtrap {

class TMainThreadRunner {
public:
    // The processing thread, or a default id when none exists (then every procedure runs at once).
    void SetProcessingThread(std::thread::id id);
    void SetShuttingDown(bool down) { shuttingDown_ = down; }

    void Run(const std::function<void()> &procedure);

    // Called by the processing thread while it waits: runs the procedures handed over to it.
    void RunPending();
    // How many procedures wait for the processing thread.
    std::size_t PendingCount();

private:
    struct Job {
        const std::function<void()> *Procedure;
        std::atomic<bool> *Done;
    };
    std::mutex lock_;
    std::deque<Job> pending_;
    std::thread::id processing_;
    std::atomic<bool> shuttingDown_ {false};
};

} // namespace crashtrap
