#pragma once

// The program's entry, in this order: installation mode (two or more parameters), hand-over to a
// running instance, then the normal start with the main window and the message loop. Layer
// problems go to the log as error lines from the first step on.

#include <functional>

namespace ferlio {

// onFirstIdle, when given, runs once the main window is shown and the loop is first idle (the
// start-up benchmark quits there). Returns the process exit code.
int ProgramMain(int argc, char **argv, const std::function<void()> &onFirstIdle = {});

} // namespace ferlio
