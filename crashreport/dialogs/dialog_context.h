#pragma once

// What the exception dialogs share: the choices they leave behind for processing and delivery, and what
// they show. Everything shown comes from the report text, so a helper process that only has the text
// can show the same dialogs. One dialog sequence at a time, on the GUI thread.

#include "crashreport/core/options_record.h"

#include <QRect>
#include <functional>
#include <string>

namespace crashtrap {

struct TDialogState {
    int Type = 2; // 0 none, 1 message box, 2 system-style dialog, 3 detailed dialog
    bool SendChosen = false;
    bool ScreenshotChosen = false;
    bool CopyChosen = true;
    bool TerminateChosen = false;
    bool Cancelled = false;
    bool Painted = false;
    bool NotShown = false;
    bool DetailedMode = false;
    bool OpenedFromSystemStyle = false;
};

struct TDialogContext {
    TCrashOptionsRecord *Options = nullptr; // dialog options bits 0 and 1 follow the last choice
    std::function<std::string(int)> Text;
    std::string ReportText;
    std::string ExceptionMessage;
    std::string CustomMessage; // a filter's message, shown in place of the exception's
    bool Duplicate = false;
    int ProcessedCount = 1;
    std::string IniFile; // CrashTrap.ini
    std::string ReproduceText;
    QRect WorkArea; // empty: the primary screen's
    std::function<void(const std::string &text)> Clipboard;
    std::function<bool()> HelpClicked; // true asks to close
    std::function<bool()>
        TerminateChosen; // the handlers' word on a terminate or restart: false takes it back
    std::function<void(const std::string &location)> OpenLocation;
    std::function<void(const std::string &text)> Warning;

    std::string message() const { return CustomMessage.empty() ? ExceptionMessage : CustomMessage; }
    bool sendingOffered() const
    {
        return Options && (Options->EmailSendMode != 0 || Options->WebSendMode != 0) &&
               (Options->DialogOptions & 0x80) && !Duplicate;
    }
    bool terminateShown() const
    {
        return Options && Options->TerminateOperation != 0 && ProcessedCount > Options->ErrorsBeforeTerminate;
    }
};

// A valid address holds "@" and "."; control characters never reach the report.
bool ValidEmail(const std::string &email);
// The report with the value of item 3.3 (the user's e-mail) replaced.
std::string ReportWithEmail(const std::string &report, const std::string &email);

} // namespace crashtrap
