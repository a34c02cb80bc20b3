#pragma once

// Runs procedures on the thread that processes exceptions: another thread hands its procedure over and
// sleeps in 10 ms steps until the processing thread has run it. Exceptions of a procedure are swallowed.
// Afterwards the thread that ran it lets processing check again what a handler may have changed.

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
    // Called when a procedure was handed over: wakes the processing thread where it waits.
    void SetWake(std::function<void()> wake);

    // Run by the thread that sets it after each procedure that thread runs, before the caller goes on:
    // processing takes up what a handler may have changed. Empty: nothing.
    void SetAfterProcedure(std::function<void()> after);

    void Run(const std::function<void()> &procedure);

    // Called by the processing thread while it waits: runs the procedures handed over to it.
    void RunPending();
    // How many procedures wait for the processing thread.
    std::size_t PendingCount();

private:
    void runAfter();
    struct Job {
        const std::function<void()> *Procedure;
        std::atomic<bool> *Done;
    };
    std::mutex lock_;
    std::deque<Job> pending_;
    std::thread::id processing_;
    std::function<void()> wake_;
    std::function<void()> after_;
    std::thread::id afterThread_;
    std::atomic<bool> shuttingDown_ {false};
};

// The process's runner: its processing thread is the reporter's exception thread, which runs handed
// over procedures while it waits for exceptions and while it waits for the crash helper.
TMainThreadRunner &MainThreadRunner();

// Runs the procedure on the thread that processes exceptions (at once when there is none, or when the
// caller is that thread); its exceptions are swallowed. Does nothing while the reporter shuts down.
void RunInMainThread(const std::function<void()> &procedure);

} // namespace crashtrap
