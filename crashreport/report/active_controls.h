#pragma once

// The Active Controls items of a report: the window that had the input focus when the exception was
// caught (its class and title) and the control in it that had the keyboard focus (its class and text).
// The X server tells which window has the focus; when that is one of this program's windows, the
// program's own widget tree names the window and its focused widget (Qt draws its controls inside
// one X window). Another program's window is named from the X server alone.

#include <functional>
#include <string>

namespace crashtrap {

struct TActiveControls {
    std::string FormClass, FormText, ControlClass, ControlText;
};

// A window's text as the report shows it: at most 256 characters, each run of control characters one
// blank.
std::string ReportedWindowText(const std::string &text);
// A control's text: nothing for a multi-line editor, one "*" per character of a password field.
std::string ReportedControlText(const std::string &text, bool multiLine, bool password);

// Runs a procedure where this program's widgets may be read (the GUI thread, or at once while it is
// held), or not at all.
using TGuiThreadRunner = std::function<void(const std::function<void()> &read)>;

// The active controls now; empty values where nothing can be read (no display, no focus).
TActiveControls ReadActiveControls(const TGuiThreadRunner &onGuiThread);

} // namespace crashtrap
