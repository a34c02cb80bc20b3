#pragma once

// Other processes: look at one, end one and wait for it, start one detached. Each function reports
// failure through its result; refusals and failed system calls leave a log line. Thread-safe.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The full path of the executable that process pid runs, empty when it cannot be read (ended, or
// another user's). A replaced executable keeps the " (deleted)" suffix the kernel adds.
std::string processExecutable(pid_t pid);

enum class TerminateResult {
    NotRunning,   // no such process (it has ended): nothing was done
    Ended,        // it was terminated and has ended within the wait
    StillRunning, // it was terminated but is still there after the wait
    Failed,       // it could not be terminated (another user's, for instance)
};

// Kills process pid at once (as TerminateProcess does), sleeps pauseMs, then waits at most waitMs
// for it to end. The process is held by a pidfd from the start, so a pid reused in between is
// never touched.
TerminateResult terminateAndWait(pid_t pid, int pauseMs, int waitMs);

// The same, but only when the process runs the executable expectedExecutable (compared after
// resolving links; a replaced executable at that path counts as well); any other process counts as
// NotRunning and is left alone, with a log line.
TerminateResult terminateIfRunning(pid_t pid, const std::string &expectedExecutable, int pauseMs, int waitMs);

// Starts program with args in its own session, not as our child, so it outlives us and never
// becomes our zombie. workingFolder may be empty (ours). Returns false on failure (also when the
// program cannot be executed), with a log line.
bool startDetached(const std::string &program, const std::vector<std::string> &args,
                   const std::string &workingFolder = {});

} // namespace platform
