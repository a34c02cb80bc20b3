/*
 * Keeps one process-wide atomic flag, off until set; the web check also reads the environment
 * afresh on each call.
 */
#include "crashreport/core/program_kind.h"

#include <atomic>
#include <cstdlib>

namespace crashtrap {

namespace {

std::atomic<bool> console {false};

} // namespace

void SetConsoleProgram(bool on)
{
    console = on;
}

bool IsConsoleProgram()
{
    return console.load();
}

bool IsWebProgram()
{
    return IsConsoleProgram() && std::getenv("REQUEST_METHOD") != nullptr;
}

} // namespace crashtrap
