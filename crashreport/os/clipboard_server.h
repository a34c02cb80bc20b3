#pragma once

// The X clipboard served by a process of its own: the crash helper owns the clipboard only while it
// runs, and a desktop without a clipboard manager would lose a copied report when it ends. The server
// is forked from the caller, leaves its session and keeps every descriptor but its own X connection
// closed; it owns CLIPBOARD until another client takes it, the time limit passes or the X server goes.
// When a clipboard manager runs, it is asked to take the text over (SAVE_TARGETS).

#include <chrono>
#include <string>

namespace crashtrap {

constexpr std::chrono::seconds kClipboardServeLimit {20 * 60};

// The server's process id once it owns the clipboard; -1 when it could not (no X display, the
// connection refused, a text larger than the server takes in one request).
int ServeClipboardDetached(const std::string &text, std::chrono::milliseconds limit = kClipboardServeLimit);

} // namespace crashtrap
