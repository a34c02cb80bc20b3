// The dialogs and delivery of a built report (the Qt presenter), and the crash helper's body.

#include "crashreport/process/report_presenter.h"
#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/exception_info.h"
#include "crashreport/capture/helper_channel.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/internal_warning.h"
#include "crashreport/core/module_versions.h"
#include "crashreport/core/system_services.h"
#include "crashreport/core/system_texts.h"
#include "crashreport/core/variables.h"
#include "crashreport/delivery/send_report.h"
#include "crashreport/dialogs/exception_dialogs.h"
#include "crashreport/dialogs/failed_send_offer.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/os/clipboard_server.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/os/screen.h"
#include "crashreport/process/crash_trap_events.h"
#include "crashreport/process/exception_processing.h"
#include "crashreport/process/report_options.h"
#include "crashreport/report/log_file.h"
#include "crashreport/report/report_groups.h"
#include "crashreport/report/report_sections.h"

#include <QApplication>
#include <QClipboard>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace crashtrap {

namespace {

std::string exceptionMessage(const std::string &report)
{
    const auto at = report.find("\r\n  2.6 ");
    if (at == std::string::npos)
        return {};
    const auto colon = report.find(": ", at);
    return report.substr(colon + 2, report.find("\r\n", colon) - colon - 2);
}

} // namespace

TReportChoice ShowAndSendReport(TReportPresentation &d)
{
    TCrashOptionsRecord options = d.Options.Values();
    const auto text = [&d](int n) { return d.Options.GetMessageText(n); };
    TDialogState state;
    state.Type = d.DialogType;
    TDialogContext ctx;
    ctx.Options = &options;
    ctx.Text = text;
    ctx.ReportText = d.Report;
    ctx.ExceptionMessage = d.ExceptionMessage.empty() ? exceptionMessage(d.Report) : d.ExceptionMessage;
    ctx.CustomMessage = d.CustomMessage;
    ctx.Duplicate = d.Duplicate;
    ctx.ProcessedCount = d.ProcessedCount;
    ctx.IniFile = "CrashTrap.ini";
    ctx.Clipboard = [](const std::string &t) {
        // On X the copy outlives this process (the helper ends right after): a server of its own keeps it.
        if (QGuiApplication::platformName() != "xcb" || ServeClipboardDetached(t) < 0)
            QGuiApplication::clipboard()->setText(QString::fromStdString(t));
    };
    ctx.Warning = [](const std::string &t) { TInternalWarnings().Warn(1, "GUI", 0, t, false); };
    const TReportEvents events = d.Events.Action ? d.Events : LocalReportEvents(CurrentException());
    ctx.HelpClicked = events.ButtonClick;
    ctx.TerminateChosen = [&events] { return events.Action(8); };
    const int firstType = state.Type;
    bool go = true;
    if (state.Type != 0) {
        go = events.Action(0);
        if (go)
            ShowExceptionDialogs(state, ctx, true);
        else
            state.Type = 0;
        events.Action(1);
    }
    if (firstType == 3 && (options.LogOptions & 0x02) && !d.Duplicate && !state.NotShown &&
        (state.SendChosen || options.SaveLogFile)) {
        TRequestDialog request(ctx);
        request.exec();
    }
    if ((options.LogOptions & 0x02) && !ctx.ReproduceText.empty()) {
        TBugReport report {SplitReportSections(ctx.ReportText).General, ctx.ReportText};
        AddReportText(report, text(123), ctx.ReproduceText);
        ctx.ReportText = report.Text;
    }
    if (d.SavePending && go)
        d.LogWarning = SaveReportToLog(d.LogFileName, ctx.ReportText, options.ErrorsToSave);
    if (state.CopyChosen && firstType == 3 && !state.Cancelled)
        ctx.Clipboard(ctx.ReportText);
    const bool send = (options.EmailSendMode != 0 || options.WebSendMode != 0) && !d.Duplicate &&
                      (firstType == 0 || state.SendChosen);
    if (send) {
        const std::string folder = PrivateReportFolder();
        TSendProgressDialog progress(text);
        TInternalWarnings warnings(nullptr, [](const std::string &t, const std::string &caption) {
            ShowDeliveryBox(t, caption, true);
        });
        TSendEnvironment env;
        env.Options = &options;
        env.Text = text;
        env.ReportText = ctx.ReportText;
        if (options.SendOptions & 0x08) { // the report log's XML form of this one report
            TLogFile xml(folder + "/BugReport.elf", false);
            xml.Add(ctx.ReportText, 1);
            env.XmlText = xml.XmlText();
        }
        env.Files = ReportFileNames(folder, "BugReport.txt", static_cast<std::uint32_t>(::getpid()), 0);
        // Without a dialog nobody chose: the screenshot goes as the options' check box would be.
        const bool screenshot = firstType == 0 ? (options.DialogOptions & 0x02) != 0 : state.ScreenshotChosen;
        if (!d.ScreenshotFile.empty() && screenshot)
            std::filesystem::copy_file(d.ScreenshotFile, env.Files.Screenshot);
        if (!d.LastWebPageFile.empty()) {
            std::error_code ec;
            std::filesystem::copy_file(d.LastWebPageFile, env.Files.LastHtmlPage, ec);
        }
        env.LogFileName = d.LogFileName;
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &env.ReportTime);
        env.ComputerName = HostComputerName();
        env.ReproduceText = ctx.ReproduceText;
        env.ExceptionMessage = ctx.ExceptionMessage;
        env.UserName = CurrentUserName();
        env.LocalHost = HostComputerName();
        env.Progress = &progress;
        env.Warnings = &warnings;
        env.Spawn = SpawnAndWait;
        env.Clipboard = ctx.Clipboard;
        env.MessageBox = ShowDeliveryBox;
        env.Events = {events.Action, events.Retry, events.AttachedFiles, events.WebFields};
        const bool sent = SendReport(env).Ok;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!sent && firstType != 0 && !state.NotShown)
            OfferReportAfterFailedSend(ctx);
    }
    if (!state.TerminateChosen)
        return TReportChoice::Continue;
    return options.TerminateOperation == 2 ? TReportChoice::Restart : TReportChoice::Terminate;
}

void InstallQtReportPresenter()
{
    ReportPresenter() = [](TReportPresentation &p) {
        TReportChoice choice = TReportChoice::Continue;
        if (!qApp)
            return choice;
        QMetaObject::invokeMethod(
            qApp, [&] { choice = ShowAndSendReport(p); }, Qt::BlockingQueuedConnection);
        return choice;
    };
}

namespace {

bool hasDisplay()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

// Qt ends a program whose display does not open: an X server named but not answering is found first.
bool displayOpens()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool x = platform ? std::string_view(platform) == "xcb" : !std::getenv("WAYLAND_DISPLAY");
    return !x || os::DesktopRect().IsValid();
}

} // namespace

namespace {

int helperBody(THelperHandOver &handOver, THelperChannel &channel)
{
    std::unique_ptr<TCrashModuleOptions> options = CurrentReportOptions(handOver.ModuleFileName);
    SetReportVariable("_MainModuleName", std::filesystem::path(handOver.ModuleFileName).filename().string());
    SetReportVariable("_MainModuleVer", ProgramVersion());
    SetReportVariable("_BugReport", handOver.Report);
    SetReportVariable("_ExceptMsg", handOver.ExceptionMessage);
    SetReportVariable("_LineBreak", "\r\n");
    TReportPresentation d {*options,
                           handOver.Report,
                           handOver.LogFileName,
                           handOver.ScreenshotFile,
                           handOver.Duplicate,
                           handOver.DialogType,
                           handOver.CustomMessage,
                           static_cast<int>(handOver.ProcessedCount),
                           handOver.SavePending,
                           handOver.ExceptionMessage,
                           {},
                           handOver.LastWebPageFile,
                           {}};
    if (channel.Valid())
        d.Events = ChannelReportEvents(channel, kHelperAnswerLimit, [] {
            if (qApp)
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    const bool display = hasDisplay();
    if (display && !displayOpens())
        TInternalWarnings().Warn(1, "GUI", 0, "Cannot show the DialogBox window.", false);
    if (!display || !displayOpens()) {
        // Nobody can answer a dialog: store the report, say where it is, and send only what needs no
        // answer.
        if (d.SavePending)
            d.LogWarning = SaveReportToLog(d.LogFileName, d.Report, options->Values().ErrorsToSave);
        if (options->Values().SaveLogFile)
            std::fprintf(stderr, "The crash report is stored in %s\n", d.LogFileName.c_str());
        if (d.DialogType != 0)
            return kHelperContinue;
        d.SavePending = false;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static int argc = 1;
    static char name[] = "crashtrap-helper";
    static char *argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    if (!qApp)
        app = std::make_unique<QApplication>(argc, argv);
    const TReportChoice choice = ShowAndSendReport(d);
    return choice == TReportChoice::Restart     ? kHelperRestart
           : choice == TReportChoice::Terminate ? kHelperTerminate
                                                : kHelperContinue;
}

} // namespace

int CrashHelperMain(const std::string &handOverFile)
{
    THelperHandOver handOver;
    if (!ReadHelperHandOver(handOverFile, handOver))
        return kHelperFailed;
    THelperChannel channel(handOver.Channel ? kHelperChannelFd : -1);
    if (channel.Valid()) // nothing the helper starts (a mail program, the clipboard) may hold it
        ::fcntl(kHelperChannelFd, F_SETFD, FD_CLOEXEC);
    const int choice = helperBody(handOver, channel);
    channel.SendChoice(choice);
    return choice;
}

} // namespace crashtrap
