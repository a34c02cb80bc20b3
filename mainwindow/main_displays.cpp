// The face's text displays: the clock, the state, the speed, the channel name and the elapsed
// time, as the main timer and the video window fill them.

#include "mainwindow/main_window.h"

#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"

namespace ferlio {

void TfrmMain::ShowClock(const std::string &text)
{
    slblClock->SetCaption(QString::fromStdString(text));
    dpClock->SetValue(QString::fromStdString(text));
}

void TfrmMain::ShowState(const std::string &text)
{
    slblState->SetCaption(QString::fromStdString(text));
}

void TfrmMain::ShowSpeed(const std::string &text)
{
    slblSpeed->SetCaption(QString::fromStdString(text));
}

void TfrmMain::ShowRadioName(const std::string &title, const std::string &hint)
{
    slblRadioName->SetCaption(QString::fromStdString(title));
    slblRadioName->setToolTip(QString::fromStdString(hint));
}

void TfrmMain::ShowElapsedDigits(const std::string &text)
{
    dpElapsed->SetValue(QString::fromStdString(text));
}

void TfrmMain::ShowElapsed(const std::string &text)
{
    dpElapsed->SetValue(QString::fromStdString(text));
    slblElapsed->SetCaption(QString::fromStdString(text));
}

} // namespace ferlio
