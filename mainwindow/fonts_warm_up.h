#pragma once

// FontsWarmUp loads fontconfig's configuration and font cache, the largest single cost of the start,
// on a worker while the main thread opens the display and builds the windows. Once the application
// exists the worker fills Qt's font database too, so the first text laid out only waits on its lock.
// finish() must run before the application ends: the database belongs to it.

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ferlio {

class FontsWarmUp {
public:
    FontsWarmUp();

    void applicationBuilt();
    // Waits for the worker; without the application it ends after fontconfig. Idempotent.
    void finish();

private:
    void run(const std::stop_token &stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool applicationBuilt_ = false;
    std::jthread worker_; // last: starts once the rest is built, and ends (stopped) first
};

} // namespace ferlio
