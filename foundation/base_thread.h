#pragma once

// The base of the program's worker threads. A thread is created suspended: nothing runs until the
// first Resume (or Stop, which resumes so that the body sees the request). The body, Execute, is
// the descendant's; it polls Terminated() or waits in WaitForStop() to end early.
//
// Threads: Stop, Pause and Resume may be called from any thread; Join from any thread but the
// worker itself. The object must outlive its worker: destroy it only after Join returned true.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ferlio {

class TBaseThread {
public:
    TBaseThread() = default;
    virtual ~TBaseThread();
    TBaseThread(const TBaseThread &) = delete;
    TBaseThread &operator=(const TBaseThread &) = delete;

    // Requests termination, then resumes with force so that a suspended thread runs on.
    virtual void Stop();
    // Sets the paused flag unless termination was requested.
    virtual void Pause();
    // Sets the wake flag when forced or when the third flag is set, clears the paused flag and
    // starts (or lets run on) the thread.
    virtual void Resume(bool force);

    bool Terminated() const { return terminated_; }
    bool WakeFlag() const { return wake_; }
    bool PausedFlag() const { return paused_; }
    bool ThirdFlag() const { return third_; }
    void SetThirdFlag(bool value) { third_ = value; }
    bool Started() const;
    bool Finished() const;

    // Waits until the body has returned, at most timeoutMs; true when it has (and the worker was
    // joined).
    bool Join(int timeoutMs);
    // Gives up the worker without waiting (it must not touch anything but this object, which is
    // then never destroyed).
    void Abandon();

    // Runs in the worker thread after Execute returned.
    std::function<void(TBaseThread *)> OnTerminate;

protected:
    virtual void Execute() = 0;
    // Sleeps at most timeoutMs; returns early with true once Stop was called.
    bool WaitForStop(int timeoutMs);

private:
    void run();

    std::atomic<bool> terminated_ {false};
    std::atomic<bool> wake_ {false};
    std::atomic<bool> paused_ {false};
    std::atomic<bool> third_ {false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool finished_ = false;
    std::thread worker_;
};

} // namespace ferlio
