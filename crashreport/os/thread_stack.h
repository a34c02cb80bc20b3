#pragma once

// Stack bounds and register contexts of threads. A context of another thread is taken by a signal
// (kThreadContextSignal) whose handler copies the interrupted registers and holds the thread until
// ResumeThreadContext: the stand-in for suspending a thread and reading its context.

#include <sys/types.h>

#include <cstdint>

namespace crashtrap {

struct ThreadContext {
    std::uint64_t ip = 0, sp = 0, fp = 0;
};

// The caller's stack pointer (close enough: the frame of this call).
std::uint64_t CurrentStackPointer();
// One past the highest address of the calling thread's stack.
std::uint64_t CurrentStackTop();
pid_t CurrentThreadId();

// Stops thread `tid` of this process and fills `context`; false when it did not answer within
// `timeoutMs`. While it succeeded, the thread stays stopped until ResumeThreadContext. One thread
// at a time in the whole process.
bool SuspendThreadContext(pid_t tid, ThreadContext &context, int timeoutMs = 1000);
void ResumeThreadContext();

} // namespace crashtrap
