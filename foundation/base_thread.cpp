#include "foundation/base_thread.h"

#include "foundation/log.h"

#include <chrono>
#include <exception>

namespace ferlio {

TBaseThread::~TBaseThread()
{
    // A worker still running here would use a dead object: owners join first.
    if (worker_.joinable())
        worker_.join();
}

void TBaseThread::Stop()
{
    terminated_ = true;
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    Resume(true);
}

void TBaseThread::Pause()
{
    if (!terminated_)
        paused_ = true;
}

void TBaseThread::Resume(bool force)
{
    if (force || third_)
        wake_ = true;
    paused_ = false;
    std::lock_guard lock(mutex_);
    if (!started_) {
        started_ = true;
        worker_ = std::thread(&TBaseThread::run, this);
    }
    changed_.notify_all();
}

bool TBaseThread::Started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

bool TBaseThread::Finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

bool TBaseThread::Join(int timeoutMs)
{
    {
        std::unique_lock lock(mutex_);
        if (!started_)
            return true;
        if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; }))
            return false;
    }
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
    return true;
}

void TBaseThread::Abandon()
{
    if (worker_.joinable())
        worker_.detach();
}

bool TBaseThread::WaitForStop(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return terminated_.load(); });
}

void TBaseThread::run()
{
    try {
        Execute();
    } catch (const std::exception &e) {
        LogException("TBaseThread.Execute", e);
    } catch (...) {
        LogException("TBaseThread.Execute", "unknown", "unknown exception");
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    if (OnTerminate)
        OnTerminate(this);
}

} // namespace ferlio
