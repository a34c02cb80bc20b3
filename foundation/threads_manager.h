#pragma once

// The one owner of the program's background jobs. Callers start a job by id and forget it; the
// manager keeps the running jobs in start order, hands each the one result callback, drops a job
// when it ends and frees it, and at shutdown stops every job and waits for it within a time bound.
// Jobs are made by the job factory (the update job installs it); without one no job starts.
//
// Main thread only: every operation, the end notifications and the callback.

#include "foundation/job_thread.h"

#include <functional>
#include <memory>
#include <vector>

namespace ferlio {

class MainThreadMailbox;

class TThreadsManager {
public:
    using JobFactory = std::function<std::unique_ptr<TJobThread>(std::uint8_t jobId)>;

    TThreadsManager();
    // Shutdown with the default bound.
    ~TThreadsManager();

    void SetCallback(UpdateCallback callback, void *userData);
    void SetJobFactory(JobFactory factory);

    // The started job (owned by the manager until it ends), or nullptr with a log line when no
    // job can be made for the id.
    TJobThread *StartUpdate(std::uint8_t jobId, bool force);
    // Job 10, forced, for a package location or a local ".zip" file.
    TJobThread *DownloadPackage(const std::string &location);
    // The end notification: frees the job when it is in the list.
    void ThreadTerminated(TJobThread *thread);
    void StopAll();
    // StopAll, then waits at most timeoutMs in all for the jobs to end. Afterwards no callback or
    // end notification runs; a job that did not end in time is left behind, with a log line.
    void Shutdown(int timeoutMs = kDefaultShutdownMs);

    std::vector<TJobThread *> Jobs() const;

    static constexpr int kDefaultShutdownMs = 5000;
    static constexpr std::uint8_t kDownloadPackageJob = 10;

private:
    TJobThread *startJob(std::uint8_t jobId, bool force, const std::string &location);

    std::vector<std::unique_ptr<TJobThread>> list_;
    UpdateCallback callback_ = nullptr;
    void *userData_ = nullptr;
    JobFactory factory_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    bool shutDown_ = false;
};

// The single manager, created on first call (in the main thread).
TThreadsManager &ThreadsManager();
// The module's end step: shuts the manager down and frees it. Run before the application object
// goes away.
void FreeThreadsManager();

} // namespace ferlio
