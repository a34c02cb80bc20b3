#pragma once

// The step of processing that asks the user and sends: the dialogs and delivery of a built report.
// It runs in the crash helper, or in the failed process itself when the program installed the Qt
// presenter (InstallQtReportPresenter, which runs it on the GUI thread); programs without one hand the
// report to the helper. Keeping it out of ProcessException keeps the GUI and the network out of
// programs that only store reports.

#include "crashreport/process/report_events.h"

#include <functional>
#include <string>

namespace crashtrap {

class TCrashModuleOptions;

enum class TReportChoice { Continue, Restart, Terminate };

struct TReportPresentation {
    TCrashModuleOptions &Options;
    std::string Report;
    std::string LogFileName;
    std::string ScreenshotFile;
    bool Duplicate = false;
    int DialogType = 2;
    std::string CustomMessage;
    int ProcessedCount = 1;
    bool SavePending = false; // store the report after the dialog, with the user's e-mail and steps
    std::string ExceptionMessage;
    std::string LogWarning;      // set when the pending store failed
    std::string LastWebPageFile; // the last web page, sent with the report when the options ask
    TReportEvents Events;        // none set: the handlers of this process
};

using TReportPresenter = std::function<TReportChoice(TReportPresentation &)>;

// The installed presenter, or an empty one.
TReportPresenter &ReportPresenter();

// Shows and sends on the calling thread (which owns the QApplication).
TReportChoice ShowAndSendReport(TReportPresentation &presentation);

// Installs ShowAndSendReport as the presenter, run on the QApplication's thread.
void InstallQtReportPresenter();

} // namespace crashtrap
