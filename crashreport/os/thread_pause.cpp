/*
 * Stops chosen threads by sending each a real-time signal whose handler sleeps on a futex.
 * ThreadsToPause picks the ids, Pause signals them and waits for them to arrive, and Release wakes
 * them and waits for them to leave. pauseLock stays locked from a Pause that stopped a thread
 * until its Release, so one pause is in force at a time.
 */
#include "crashreport/os/thread_pause.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace crashtrap {
namespace {

const int kThreadPauseSignal = SIGRTMIN + 6;

// 1 while threads are to stay paused; the word the paused threads wait on.
std::atomic<int> holding {0};
std::atomic<int> parked {0};
std::mutex pauseLock;

void pauseHandler(int, siginfo_t *, void *)
{
    // Counted before the wait, so Pause can see the arrival. The kernel rechecks that the word is
    // 1 before sleeping, so a release just after the loop's test is not missed.
    ++parked;
    // A signal that arrives after the release finds nothing to wait for.
    while (holding.load() == 1)
        syscall(SYS_futex, reinterpret_cast<int *>(&holding), FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
    --parked;
}

void installOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = pauseHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        // With all signals blocked, no other handler runs on a parked thread.
        sigfillset(&action.sa_mask);
        sigaction(kThreadPauseSignal, &action, nullptr);
    });
}

void nap()
{
    const timespec step {0, 1000000};
    nanosleep(&step, nullptr);
}

} // namespace

std::vector<std::uint32_t> ThreadsToPause(std::uint16_t behaviour,
                                          const std::vector<TPauseCandidate> &threads,
                                          std::uint32_t processingThread, std::uint32_t exceptionThread)
{
    std::vector<std::uint32_t> paused;
    for (const TPauseCandidate &t : threads) {
        if (t.ThreadId == processingThread || t.ThreadId == exceptionThread)
            continue;
        // For example, 0x03 pauses listed threads but not the main one, and 0x05 pauses main,
        // listed and unlisted threads alike.
        const bool wanted = t.Main     ? (behaviour & 0x01) && !(behaviour & 0x02)
                            : t.Listed ? (behaviour & 0x01) != 0
                                       : (behaviour & 0x04) != 0;
        if (wanted)
            paused.push_back(t.ThreadId);
    }
    return paused;
}

int TThreadPause::Pause(const std::vector<std::uint32_t> &threads, int timeoutMs)
{
    if (threads.empty())
        return 0;
    installOnce();
    pauseLock.lock();
    holding = 1;
    int sent = 0;
    for (std::uint32_t tid : threads)
        if (syscall(SYS_tgkill, getpid(), tid, kThreadPauseSignal) == 0)
            ++sent;
    // A nap lasts about a millisecond, so the count stands for elapsed time.
    for (int waited = 0; parked.load() < sent && waited < timeoutMs; ++waited)
        nap();
    paused_ = parked.load();
    // Release does nothing when paused_ is 0, so the lock must be given back here.
    if (paused_ == 0) {
        holding = 0;
        pauseLock.unlock();
    }
    return paused_;
}

void TThreadPause::Release()
{
    if (paused_ == 0)
        return;
    holding = 0;
    syscall(SYS_futex, reinterpret_cast<int *>(&holding), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
    // Waiting until the handlers have left keeps the next Pause from counting a thread of this
    // one. The unlock must happen on the thread that called Pause, as std::mutex requires.
    while (parked.load() > 0)
        nap();
    paused_ = 0;
    pauseLock.unlock();
}

} // namespace crashtrap
