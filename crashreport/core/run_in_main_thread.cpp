#include "crashreport/core/run_in_main_thread.h"
#include "crashreport/core/never_destroyed.h"

#include <chrono>

namespace crashtrap {

namespace {

void runSwallowing(const std::function<void()> &procedure)
{
    try {
        procedure();
    } catch (...) {
    }
}

} // namespace

void TMainThreadRunner::SetWake(std::function<void()> wake)
{
    std::lock_guard guard(lock_);
    wake_ = std::move(wake);
}

void TMainThreadRunner::SetAfterProcedure(std::function<void()> after)
{
    std::lock_guard guard(lock_);
    after_ = std::move(after);
    afterThread_ = std::this_thread::get_id();
}

void TMainThreadRunner::runAfter()
{
    std::function<void()> after;
    {
        std::lock_guard guard(lock_);
        if (afterThread_ == std::this_thread::get_id())
            after = after_;
    }
    if (after)
        runSwallowing(after);
}

void TMainThreadRunner::SetProcessingThread(std::thread::id id)
{
    std::lock_guard guard(lock_);
    processing_ = id;
}

void TMainThreadRunner::Run(const std::function<void()> &procedure)
{
    if (shuttingDown_ || !procedure)
        return;
    std::atomic<bool> done {false};
    std::function<void()> wake;
    // Not `done`: the processing thread may finish the job before this thread looks again.
    bool runHere = false;
    {
        std::lock_guard guard(lock_);
        if (processing_ == std::thread::id() || processing_ == std::this_thread::get_id()) {
            runHere = true;
        } else {
            pending_.push_back({&procedure, &done});
            wake = wake_;
        }
    }
    if (wake)
        wake();
    if (runHere) {
        runSwallowing(procedure);
        runAfter();
        return;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (wake && !done.load())
            wake(); // again: a wake that came just before the processing thread slept is lost
        std::lock_guard guard(lock_);
        if (done.load())
            return;
        // The processing thread went away before taking the job: take it back and run it here, rather
        // than wait for ever.
        // A job already taken is being run: keep waiting for it.
        if (processing_ == std::thread::id() &&
            std::erase_if(pending_, [&done](const Job &job) { return job.Done == &done; }) > 0)
            break;
    }
    runSwallowing(procedure);
    runAfter();
}

std::size_t TMainThreadRunner::PendingCount()
{
    std::lock_guard guard(lock_);
    return pending_.size();
}

void TMainThreadRunner::RunPending()
{
    for (;;) {
        Job job;
        {
            std::lock_guard guard(lock_);
            if (pending_.empty())
                return;
            job = pending_.front();
            pending_.pop_front();
        }
        runSwallowing(*job.Procedure);
        runAfter();
        job.Done->store(true);
    }
}

TMainThreadRunner &MainThreadRunner()
{
    static NeverDestroyed<TMainThreadRunner> runner;
    return runner.get();
}

void RunInMainThread(const std::function<void()> &procedure)
{
    MainThreadRunner().Run(procedure);
}

} // namespace crashtrap
