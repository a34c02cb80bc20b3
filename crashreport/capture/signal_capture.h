#pragma once

// Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) caught on an alternate stack per thread. The
// handler does only async-signal-safe work: it fills a capture request from the signal's context,
// hands it to the exception thread and waits. Afterwards (or at once while the reporter is not
// active, for a filtered thread, or on a second fault of the same thread) the earlier handler runs,
// or, when there was none, the default action ends the process with the signal. While other threads
// wait with a fault of their own, the last of them ends the process, so each is reported.

#include <cstddef>

namespace crashtrap {

void InstallSignalHandlers();
void RemoveSignalHandlers();

// Gives the calling thread an alternate signal stack (the memory stays the caller's).
void SetAlternateStack(void *memory, std::size_t size);
void ClearAlternateStack();

constexpr std::size_t kAlternateStackSize = 64 * 1024;

} // namespace crashtrap
