#pragma once

// Threads created while the reporter is active start through a trampoline that lists them in
// TCrashThreadsList (parent, stack top, where they were created), gives them an alternate signal
// stack and removes them again when they end (pthread_exit included). The pthread_create hook of
// install/ calls these; while the reporter is inactive it passes the call through untouched.

#include <pthread.h>

namespace crashtrap {

using ThreadProcedure = void *(*)(void *);

// The trampoline's argument, or nullptr when the thread is to start as asked (reporter inactive).
void *PrepareThreadStart(ThreadProcedure procedure, void *argument, void *creatorFrame);
void ForgetThreadStart(void *start); // the thread could not be created
void *ThreadStartTrampoline(void *start);

// Lists the calling (main) thread and gives it its alternate stack.
void RegisterMainThread();
void UnregisterMainThread();

} // namespace crashtrap
