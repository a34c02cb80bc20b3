#pragma once

// The program's message boxes, modal over the whole application. Their titles are read from
// the language strings at the moment of the call (1 "Question", 2 "Information"), so a language
// change applies at once. owner may be null. Main thread.

#include <string>

class QWidget;

namespace ferlio {

// Yes and No, question icon; true when the user answers Yes.
bool AskYesNo(const std::string &text, QWidget *owner);
// Yes and No under the "Information" title with the information icon: an offer rather than a
// question; true when the user answers Yes.
bool AskYesNoInformation(const std::string &text, QWidget *owner);
// One OK button, information icon.
void ShowInfo(const std::string &text, QWidget *owner);

} // namespace ferlio
