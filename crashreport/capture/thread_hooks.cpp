#include "crashreport/capture/thread_hooks.h"

#include "crashreport/capture/crash_threads_list.h"
#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/signal_capture.h"
#include "crashreport/capture/thread_block.h"

#include <alloca.h>
#include <sys/mman.h>

#include <cstdlib>

// Set by the loader to the main thread's stack position at start: its frames all lie below.
extern "C" void *__libc_stack_end;

namespace crashtrap {
namespace {

struct ThreadStart {
    ThreadProcedure Procedure;
    void *Argument;
    std::uint32_t Parent;
    TRaiseFrames Creation;
};

// A thread with at least this much stack keeps its alternate stack at the top of its own stack:
// an overflow runs into the other end.
constexpr std::size_t kOwnStackMinimum = 1024 * 1024;

alignas(16) unsigned char mainAlternateStack[kAlternateStackSize];

std::size_t ownStackSize()
{
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

struct Registration {
    std::uint32_t ThreadId;
    void *Mapped;
    ~Registration()
    {
        ClearAlternateStack();
        CrashThreadsList().Remove(ThreadId);
        if (Mapped)
            munmap(Mapped, kAlternateStackSize);
    }
};

} // namespace

void *PrepareThreadStart(ThreadProcedure procedure, void *argument, void *creatorFrame)
{
    if (!IsActive())
        return nullptr;
    // malloc, not new: the record is the reporter's own and never a leak of the program's.
    auto *start = static_cast<ThreadStart *>(std::malloc(sizeof(ThreadStart)));
    if (!start)
        return nullptr;
    start->Procedure = procedure;
    start->Argument = argument;
    start->Parent = CurrentTid();
    const auto frame = reinterpret_cast<std::uint64_t>(creatorFrame);
    start->Creation.Count =
        FrameChain(frame, frame, KnownStackTop(), start->Creation.Address.data(), kMaxRaiseFrames);
    return start;
}

void ForgetThreadStart(void *start)
{
    std::free(start);
}

void *ThreadStartTrampoline(void *raw)
{
    const ThreadStart start = *static_cast<ThreadStart *>(raw);
    std::free(raw);
    TThreadBlock &block = ThreadBlock();
    TCrashThreadEntry entry;
    entry.ThreadId = CurrentTid();
    entry.ParentThreadId = start.Parent;
    entry.StackTop = KnownStackTop();
    entry.Handle = pthread_self();
    entry.CreationFrames = start.Creation;
    block.Registered = true;

    void *alternate = nullptr;
    void *mapped = nullptr;
    if (ownStackSize() >= kOwnStackMinimum) {
        alternate = alloca(kAlternateStackSize);
    } else {
        mapped =
            mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        alternate = mapped == MAP_FAILED ? nullptr : mapped;
        mapped = alternate;
    }
    if (alternate)
        SetAlternateStack(alternate, kAlternateStackSize);
    CrashThreadsList().Add(entry);
    const Registration registration {entry.ThreadId, mapped};
    return start.Procedure(start.Argument);
}

void RegisterMainThread()
{
    TThreadBlock &block = ThreadBlock();
    // Registered before main, so on the main thread. pthread_getattr_np would read all of
    // /proc/self/maps for the end of the stack's mapping, above the arguments and environment.
    if (block.StackTop == 0)
        block.StackTop = reinterpret_cast<std::uint64_t>(__libc_stack_end);
    TCrashThreadEntry entry;
    entry.ThreadId = CurrentTid();
    entry.StackTop = KnownStackTop();
    entry.Handle = pthread_self();
    block.Registered = true;
    SetMainThreadId(entry.ThreadId);
    SetAlternateStack(mainAlternateStack, sizeof mainAlternateStack);
    CrashThreadsList().Add(entry);
}

void UnregisterMainThread()
{
    CrashThreadsList().Remove(CurrentTid());
}

} // namespace crashtrap
