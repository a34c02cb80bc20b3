/*
 * Carries a worker's report to the main thread as a closure posted to the mailbox.
 */
#include "foundation/job_thread.h"

#include "foundation/main_thread_mailbox.h"

namespace ferlio {

void TJobThread::Report(std::uint8_t jobId, const TUpdateFileRec &info, std::uint8_t status)
{
    if (!Callback || !mailbox_)
        return;
    // The closure runs later, so it owns a copy of info; mutable lets the callback take that copy
    // by non-const reference. The thread object is held only by pointer and must still exist then.
    mailbox_->Post([this, callback = Callback, userData = UserData, jobId, copy = info, status]() mutable {
        callback(userData, this, jobId, copy, status);
    });
}

} // namespace ferlio
