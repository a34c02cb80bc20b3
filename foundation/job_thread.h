#pragma once

// A background job run by the threads manager: a worker thread that knows its job id, the force
// flag and the package location it was started with, and reports its results through the one
// callback, always in the main thread and in the order it reported them.

#include "foundation/base_thread.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ferlio {

class MainThreadMailbox;
class TJobThread;

// What a job reports; the meaning of the fields depends on the report id.
struct TUpdateFileRec {
    std::int32_t Mode = 0;
    std::string Ver;
    std::string Url;
};

// Runs in the main thread. status: 0 failed, 1 done, 2 already up to date.
using UpdateCallback = void (*)(void *userData, TJobThread *thread, std::uint8_t jobId, TUpdateFileRec &info,
                                std::uint8_t status);

class TJobThread : public TBaseThread {
public:
    std::uint8_t JobId = 0;
    bool Force = false;
    std::string PackageLocation;
    UpdateCallback Callback = nullptr;
    void *UserData = nullptr;

    // Set by the threads manager before the job starts.
    void SetMailbox(std::shared_ptr<MainThreadMailbox> mailbox) { mailbox_ = std::move(mailbox); }

protected:
    // Hands a copy of info to the callback in the main thread, under report id jobId. Call from the
    // worker. Dropped when no callback is set or the manager has shut down.
    void Report(std::uint8_t jobId, const TUpdateFileRec &info, std::uint8_t status);

private:
    std::shared_ptr<MainThreadMailbox> mailbox_;
};

} // namespace ferlio
