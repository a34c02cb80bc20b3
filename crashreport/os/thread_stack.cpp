#include "crashreport/os/thread_stack.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace crashtrap {
namespace {

const int kThreadContextSignal = SIGRTMIN + 5;

std::mutex suspendLock;
sem_t captured;
std::atomic<bool> resume {false};
std::atomic<bool> holding {false};
ThreadContext slot;

void contextHandler(int, siginfo_t *, void *raw)
{
    const auto *uc = static_cast<const ucontext_t *>(raw);
    slot.ip = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    slot.sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    slot.fp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RBP]);
    holding = true;
    sem_post(&captured);
    const timespec pause {0, 1000000};
    while (!resume.load())
        nanosleep(&pause, nullptr);
    holding = false;
}

void installOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sem_init(&captured, 0, 0);
        struct sigaction action {};
        action.sa_sigaction = contextHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(kThreadContextSignal, &action, nullptr);
    });
}

} // namespace

std::uint64_t CurrentStackPointer()
{
    return reinterpret_cast<std::uint64_t>(__builtin_frame_address(0));
}

std::uint64_t CurrentStackTop()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void *base = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? reinterpret_cast<std::uint64_t>(base) + size : 0;
}

pid_t CurrentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool SuspendThreadContext(pid_t tid, ThreadContext &context, int timeoutMs)
{
    installOnce();
    suspendLock.lock();
    while (sem_trywait(&captured) == 0) {
        // a handler that came after an earlier time-out: its context is stale
    }
    resume = false;
    if (syscall(SYS_tgkill, getpid(), tid, kThreadContextSignal) != 0) {
        suspendLock.unlock();
        return false;
    }
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += (timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    while ((rc = sem_timedwait(&captured, &deadline)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        resume = true; // a late handler lets its thread go at once
        suspendLock.unlock();
        return false;
    }
    context = slot;
    return true; // the lock is held until ResumeThreadContext
}

void ResumeThreadContext()
{
    resume = true;
    const timespec pause {0, 100000};
    while (holding.load())
        nanosleep(&pause, nullptr);
    suspendLock.unlock();
}

} // namespace crashtrap
