#include "crashreport/capture/freeze_thread.h"

#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/thread_block.h"
#include "crashreport/core/never_destroyed.h"
#include "crashreport/os/thread_stack.h"
#include "crashreport/stack/crash_stack.h"
#include "crashreport/stack/stack_snapshot.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace crashtrap {
namespace {

class QtProbe : public IMainLoopProbe {
public:
    bool HasMainLoop() override
    {
        return QCoreApplication::instance() != nullptr && !QCoreApplication::closingDown();
    }

    bool Ping(int milliseconds) override
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return false;
        std::unique_lock lock(state_->Lock);
        if (!state_->StopRegistered) {
            // The watchdog stops while the application object still exists: it must never post to
            // one that is being destroyed.
            state_->StopRegistered = true;
            QMetaObject::invokeMethod(
                app, [] { qAddPostRoutine(StopFreezeThread); }, Qt::QueuedConnection);
        }
        // A ping still unanswered is waited for again rather than posted anew.
        if (state_->Answered == state_->Posted) {
            ++state_->Posted;
            QMetaObject::invokeMethod(
                app,
                [state = state_] {
                    const std::lock_guard guard(state->Lock);
                    ++state->Answered;
                    state->Changed.notify_all();
                },
                Qt::QueuedConnection);
        }
        return state_->Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                        [&] { return state_->Answered == state_->Posted; });
    }

private:
    struct State {
        std::mutex Lock;
        std::condition_variable Changed;
        std::uint64_t Posted = 0, Answered = 0;
        bool StopRegistered = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct Watchdog {
    std::mutex ControlLock;
    std::thread Thread;
    std::mutex SleepLock;
    std::condition_variable SleepWake;
};
Watchdog &watchdog()
{
    static NeverDestroyed<Watchdog> kept;
    return kept.get();
}
std::atomic<bool> stopping {false};
std::atomic<bool> watching {false};

bool sleepUnlessStopped(int milliseconds)
{
    std::unique_lock lock(watchdog().SleepLock);
    return !watchdog().SleepWake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                          [] { return stopping.load(); });
}

void reportFreeze()
{
    const std::uint32_t main = MainThreadId();
    if (main == 0)
        return;
    // Everything that allocates happens before the main thread is stopped: it may hold the heap's lock.
    const ProcessMemory process;
    StackSnapshot copy;
    copy.bytes.assign(kMaxStackScanBytes, '\0');
    ThreadContext context;
    if (!SuspendThreadContext(static_cast<pid_t>(main), context))
        return;
    const std::uint64_t top = process.RangeEnd(context.sp);
    const std::uint64_t size =
        top > context.sp ? std::min<std::uint64_t>(top - context.sp, kMaxStackScanBytes) : 0;
    const bool copied =
        context.ip != 0 && context.sp != 0 && process.Read(context.sp, copy.bytes.data(), size);
    ResumeThreadContext();
    if (!copied)
        return;
    copy.bytes.resize(size);
    copy.start = context.sp;
    copy.framePointer = context.fp;
    copy.threadId = main;
    const SnapshotMemory memory(copy);

    TExceptionInfo info;
    TCaptureRequest request;
    request.Kind = TExceptionKind::Freeze;
    request.CallMode = 1;
    request.ThreadId = main;
    request.Address = context.ip;
    request.StackPosition = context.sp;
    request.StackTop = context.sp + size;
    request.FramePointer = context.fp;
    request.Context.rip = context.ip;
    request.Context.rsp = context.sp;
    request.Context.rbp = context.fp;
    request.Context.Valid = true;
    request.ClassName = "EFrozenApplication";
    request.Message = "The application seems to be frozen.";
    BuildExceptionInfo(request, info);
    info.Memory = &memory;
    TCaptureRequest prepared;
    prepared.Kind = TExceptionKind::Freeze;
    prepared.Prepared = &info;
    DispatchException(prepared);
}

void run(IMainLoopProbe *probe, std::function<int()> timeoutSeconds)
{
    bool answeredOnce = false;
    int silence = 0;
    while (!stopping) {
        if (!probe->HasMainLoop()) {
            sleepUnlessStopped(50);
            continue;
        }
        if (probe->Ping(50)) {
            answeredOnce = true;
            watching = true;
            silence = 0;
            for (int i = 0; i < 6 && sleepUnlessStopped(50); ++i) {
            }
            continue;
        }
        if (!answeredOnce)
            continue;
        silence += 50;
        if (!stopping && silence >= timeoutSeconds() * 1000) {
            reportFreeze();
            silence = 0;
        }
    }
}

} // namespace

IMainLoopProbe &QtMainLoopProbe()
{
    static NeverDestroyed<QtProbe> probe;
    return probe.get();
}

void StartFreezeThread(IMainLoopProbe &probe, std::function<int()> timeoutSeconds)
{
    Watchdog &w = watchdog();
    const std::lock_guard lock(w.ControlLock);
    if (w.Thread.joinable())
        return;
    stopping = false;
    watching = false;
    w.Thread = std::thread(run, &probe, std::move(timeoutSeconds));
}

void StopFreezeThread()
{
    Watchdog &w = watchdog();
    const std::lock_guard lock(w.ControlLock);
    if (!w.Thread.joinable())
        return;
    {
        const std::lock_guard sleeping(w.SleepLock);
        stopping = true;
    }
    w.SleepWake.notify_all();
    w.Thread.join();
}

bool FreezeThreadWatching()
{
    return watching.load();
}

bool FreezeThreadRunning()
{
    Watchdog &w = watchdog();
    const std::lock_guard lock(w.ControlLock);
    return w.Thread.joinable();
}

} // namespace crashtrap
