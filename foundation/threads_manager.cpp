/*
 * Starts background jobs, owns them while they run and ends them within a time limit. A job made
 * by the factory gets the callback and the mailbox, is started and goes into the list; when it
 * ends, a posted call brings it back to ThreadTerminated, which removes and joins it. No lock
 * guards the list, so the mailbox is the only way back from a worker.
 */
#include "foundation/threads_manager.h"

#include "foundation/log.h"
#include "foundation/main_thread_mailbox.h"

#include <algorithm>
#include <chrono>

namespace ferlio {
namespace {

std::unique_ptr<TThreadsManager> &managerRef()
{
    static std::unique_ptr<TThreadsManager> manager;
    return manager;
}

} // namespace

TThreadsManager::TThreadsManager() : mailbox_(std::make_shared<MainThreadMailbox>()) {}

TThreadsManager::~TThreadsManager()
{
    Shutdown();
}

void TThreadsManager::SetCallback(UpdateCallback callback, void *userData)
{
    // Copied into each job as it starts, so jobs already running keep the earlier callback.
    callback_ = callback;
    userData_ = userData;
}

void TThreadsManager::SetJobFactory(JobFactory factory)
{
    factory_ = std::move(factory);
}

TJobThread *TThreadsManager::StartUpdate(std::uint8_t jobId, bool force)
{
    return startJob(jobId, force, {});
}

TJobThread *TThreadsManager::DownloadPackage(const std::string &location)
{
    return startJob(kDownloadPackageJob, true, location);
}

TJobThread *TThreadsManager::startJob(std::uint8_t jobId, bool force, const std::string &location)
{
    // Null without a factory, after Shutdown, or when the factory knows no such id.
    std::unique_ptr<TJobThread> job = factory_ && !shutDown_ ? factory_(jobId) : nullptr;
    if (!job) {
        WriteLog("No job can be started for id " + std::to_string(jobId), true);
        return nullptr;
    }
    job->JobId = jobId;
    job->Force = force;
    job->PackageLocation = location;
    job->Callback = callback_;
    job->UserData = userData_;
    job->SetMailbox(mailbox_);
    // The job holds its own share of the mailbox, so posting still works for a job that outlives
    // the manager.
    job->OnTerminate = [this, mailbox = mailbox_](TBaseThread *thread) {
        mailbox->Post([this, thread] { ThreadTerminated(static_cast<TJobThread *>(thread)); });
    };
    TJobThread *started = job.get();
    // The end notification is queued behind this call, so appending after the start is safe.
    job->Resume(false);
    list_.push_back(std::move(job));
    return started;
}

void TThreadsManager::ThreadTerminated(TJobThread *thread)
{
    auto it =
        std::find_if(list_.begin(), list_.end(), [thread](const auto &job) { return job.get() == thread; });
    if (it == list_.end())
        return;
    // Taken out before the erase, which would otherwise destroy the job before it is joined.
    std::unique_ptr<TJobThread> job = std::move(*it);
    list_.erase(it);
    // Its body has returned; only the last steps of the worker remain.
    job->Join(kDefaultShutdownMs);
}

void TThreadsManager::StopAll()
{
    for (auto &job : list_)
        job->Stop();
}

void TThreadsManager::Shutdown(int timeoutMs)
{
    shutDown_ = true;
    StopAll();
    // Queued end notifications hold a pointer to this manager, so the mailbox closes before the
    // manager can go away.
    mailbox_->Close();
    // One deadline for all jobs: of 5000 ms, a first job that takes 3000 leaves 2000 for the next.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (auto &job : list_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (!job->Join(static_cast<int>(std::max<long long>(0, left.count())))) {
            WriteLog("Job " + std::to_string(job->JobId) + " did not end within " +
                         std::to_string(timeoutMs) + " ms at shutdown; left behind",
                     true);
            // Ownership is given up on purpose, as freeing the object would pull it from under a
            // running worker.
            job->Abandon();
            (void)job.release();
        }
    }
    list_.clear();
}

std::vector<TJobThread *> TThreadsManager::Jobs() const
{
    std::vector<TJobThread *> jobs;
    for (const auto &job : list_)
        jobs.push_back(job.get());
    return jobs;
}

TThreadsManager &ThreadsManager()
{
    auto &manager = managerRef();
    if (!manager)
        manager = std::make_unique<TThreadsManager>();
    return *manager;
}

void FreeThreadsManager()
{
    // A later ThreadsManager() call would create a new manager, without factory or callback.
    managerRef().reset();
}

} // namespace ferlio
