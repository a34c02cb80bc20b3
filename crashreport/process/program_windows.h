#pragma once

// What processing does with the program's own windows (Qt widgets), which only the GUI thread may
// touch: reading them runs on the GUI thread when it is the exception's thread waiting for the
// processing (handed over to it), at once while that thread is held (a fault in a signal handler, a
// freeze), and otherwise is posted to the running GUI thread and waited for a short while: a GUI
// thread that does not answer in time is left alone and the procedure never runs.

#include <functional>

namespace crashtrap {

struct TExceptionInfo;

// Runs the procedure where the program's widgets may be touched; false when it did not run (no
// widgets, or the GUI thread did not answer in time).
bool RunWithProgramWindows(const TExceptionInfo &info, const std::function<void()> &procedure);

// Shows the program's main window normally and in front when it is minimised (GUI thread).
void BringBackMainWindow();

} // namespace crashtrap
