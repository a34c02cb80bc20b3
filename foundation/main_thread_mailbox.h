#pragma once

// Carries calls from worker threads to the main thread, where they run later, in posting order.
// Once closed (by its owner in the main thread) it drops every call, including those already
// posted and not yet run, so that nothing reaches an object that is going away. Any thread may
// post; create and close in the main thread.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace ferlio {

class MainThreadMailbox {
public:
    MainThreadMailbox();
    ~MainThreadMailbox();

    // False when the mailbox is closed (the call is dropped).
    bool Post(std::function<void()> call);
    void Close();

private:
    std::mutex mutex_;
    std::unique_ptr<QObject> receiver_;
};

} // namespace ferlio
