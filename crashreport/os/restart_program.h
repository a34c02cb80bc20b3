#pragma once

// Restarting the program after a report: the same executable, command line and start folder, in a new
// process group; then this process ends with exit code 1 whatever happened.

#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

struct TRestartCommand {
    std::string Executable; // RunningExecutable()
    std::vector<std::string> Arguments;
    std::string StartFolder;
};

// The path of this program's file, so that what is started from it carries the program's name (one
// started through /proc/self/exe is named "exe" in process lists and reports); /proc/self/exe itself
// when that path no longer holds the running program (removed, or replaced by an update).
std::string RunningExecutable();

// Read at start-up, before the program changes its folder.
TRestartCommand StartupRestartCommand();

// Starts the command (posix_spawn, own process group, start folder); false when it cannot.
bool SpawnRestart(const TRestartCommand &command);

// `spawn` and `exit` are the real ones unless a test passes doubles.
void RestartProgram(bool restart, const TRestartCommand &command,
                    const std::function<bool(const TRestartCommand &)> &spawn = SpawnRestart,
                    const std::function<void(int)> &exit = nullptr);

} // namespace crashtrap
