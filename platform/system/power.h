#pragma once

// Powering the machine off, through systemd-logind (PowerOff, not interactive), in place of
// ExitWindowsEx. Tests install a handler so that the real call never runs. Main thread.

#include <functional>

namespace platform {

// True when logind accepted the request. Returns false on failure, with a log line.
bool powerOff();

// Replaces the logind call (tests); an empty handler restores it.
void setPowerOffHandler(std::function<bool()> handler);

} // namespace platform
