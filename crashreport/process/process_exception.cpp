// ProcessException, the processing of a captured exception (see capture/exception_info.h): the report
// is built and stored, then the dialogs are shown and the report is sent either on the GUI thread of
// this process (when it is healthy and a presenter is installed) or by a helper process, and the
// program continues, restarts or ends as the user or a filter chose.

#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/crash_threads_list.h"
#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/exception_info.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/internal_warning.h"
#include "crashreport/core/module_versions.h"
#include "crashreport/core/never_destroyed.h"
#include "crashreport/core/program_kind.h"
#include "crashreport/core/run_in_main_thread.h"
#include "crashreport/core/system_services.h"
#include "crashreport/core/system_texts.h"
#include "crashreport/core/variables.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/modules/crash_processes_list.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/os/restart_program.h"
#include "crashreport/os/thread_pause.h"
#include "crashreport/os/thread_stack.h"
#include "crashreport/process/auto_crash.h"
#include "crashreport/process/crash_trap_events.h"
#include "crashreport/process/exception_processing.h"
#include "crashreport/process/handler_recheck.h"
#include "crashreport/process/program_windows.h"
#include "crashreport/process/report_events.h"
#include "crashreport/process/report_options.h"
#include "crashreport/process/report_output.h"
#include "crashreport/process/report_presenter.h"
#include "crashreport/process/thread_titles.h"
#include "crashreport/report/active_controls.h"
#include "crashreport/report/duplicate_report.h"
#include "crashreport/report/log_file.h"
#include "crashreport/report/report_files.h"
#include "crashreport/report/screenshot.h"
#include "crashreport/report/web_error_page.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace crashtrap {

extern std::atomic<const TExceptionInfo *> currentExceptionSlot;

namespace {

const std::time_t startTime = std::time(nullptr);
// Read when the first exception is processed (the start folder as the program found it at start).
const TRestartCommand &restartCommandOnce()
{
    static NeverDestroyed<TRestartCommand> command(StartupRestartCommand());
    return command.get();
}
#define restartCommand restartCommandOnce()
int processedCount = 0;
// Never destroyed, as what else processing uses: the leak report comes after the statics are gone.
TAutoCrashTimes &autoCrashTimes()
{
    static NeverDestroyed<TAutoCrashTimes> kept;
    return kept.get();
}

// The page a web program last answered with: read from LastHTMLPage.html in the temporary folder when
// the options send it, or the error page the last report made.
std::string &lastWebPage()
{
    static NeverDestroyed<std::string> page;
    return page.get();
}

std::string baseName(const std::string &path)
{
    return std::filesystem::path(path).filename().string();
}

// The variables that texts and filter messages may name (%_ExceptMsg% and the rest).
void setReportVariables(const std::string &program, const std::string &exceptModule,
                        const TProcessingOutcome &outcome)
{
    SetReportVariable("_MainModuleName", baseName(program));
    SetReportVariable("_MainModuleVer", ProgramVersion());
    SetReportVariable("_ExceptModuleName", baseName(exceptModule));
    SetReportVariable("_ExceptModuleVer", ModuleFileVersion(exceptModule, program));
    SetReportVariable("_ExceptMsg", outcome.Message);
    SetReportVariable("_BugReport", outcome.Report.Text);
    SetReportVariable("_LineBreak", "\r\n");
}

// A report whose store waited for a helper that never stored it (it could not start or failed).
void storeUnlessStored(const std::string &logFile, const TProcessingOutcome &outcome, int maximum)
{
    try {
        TLogFile log(logFile, true);
        if (IsDuplicateReport(log, outcome.Identity, false, log_option::kDuplicateDetection))
            return;
    } catch (const ELogFileError &) {
    }
    if (const std::string warning = SaveReportToLog(logFile, outcome.Report.Text, maximum); !warning.empty())
        TInternalWarnings().Warn(2, "Log", 0, warning, false);
}

std::vector<std::string> classNames(const TExceptionInfo &info)
{
    std::vector<std::string> names {info.ClassName.empty() ? "Exception" : info.ClassName};
    if (info.Kind == TExceptionKind::Signal)
        names.insert(names.end(), {"EExternal", "Exception"});
    else if (info.Kind != TExceptionKind::Freeze)
        names.push_back("Exception");
    return names;
}

// Where a thread was created, as the calling-thread part of its call stack (under its parent's id).
void appendCreation(TCrashStackList &list, const TRaiseFrames &frames, std::uint32_t parent)
{
    for (int i = 0; i < frames.Count; ++i) {
        TCrashStackEntry entry;
        GetAddressInfo(frames.Address[static_cast<std::size_t>(i)], parent, entry, 0, 0);
        list.push_back(std::move(entry));
    }
}

TCrashStackList callStacks(const TExceptionInfo &info, const TCrashOptionsRecord &o)
{
    if (info.CallStack)
        return *info.CallStack;
    TCrashStackList list;
    if (info.RaiseFrames.Count > 0) {
        for (int i = 0; i < info.RaiseFrames.Count; ++i) {
            TCrashStackEntry entry;
            GetAddressInfo(info.RaiseFrames.Address[static_cast<std::size_t>(i)], info.ThreadId, entry,
                           i == 0 ? 1 : 0, 1);
            list.push_back(std::move(entry));
        }
    } else if (info.Memory) {
        TStackWalkRequest request;
        request.exceptionAddress = info.Address;
        request.stackStart = info.StackPosition;
        request.stackTop = info.StackTop;
        request.framePointer = info.FramePointer;
        request.threadId = info.ThreadId;
        request.threadFlag = 1;
        WalkStack(list, request, *info.Memory);
    }
    // The exception thread's block comes first and is titled so, whatever its first entry is.
    if (!list.empty())
        list.front().exceptionEntry = 1;
    appendCreation(list, info.CreationFrames, info.ParentThreadId);
    if (!(o.CallStackOptions & 0x0C))
        return list;
    const ProcessMemory memory;
    const auto self = static_cast<std::uint32_t>(CurrentThreadId());
    for (std::uint32_t tid : ProcessThreadIds()) {
        if (tid == info.ThreadId || tid == self)
            continue;
        ThreadContext context;
        if (!SuspendThreadContext(static_cast<pid_t>(tid), context, 200))
            continue;
        if (context.ip != 0 && context.sp != 0) {
            TStackWalkRequest request;
            request.stackStart = context.sp;
            request.stackTop = memory.RangeEnd(context.sp);
            request.framePointer = context.fp;
            request.threadId = tid;
            request.threadFlag = 1;
            WalkStack(list, request, memory);
        }
        ResumeThreadContext();
        if (TCrashThreadEntry entry; CrashThreadsList().Find(tid, entry))
            appendCreation(list, entry.CreationFrames, entry.ParentThreadId);
    }
    return list;
}

} // namespace

TReportPresenter &ReportPresenter()
{
    static NeverDestroyed<TReportPresenter> presenter;
    return presenter.get();
}

namespace {

// One exception carried through processing: one member function per stage, run in this order.
class TProcessingRun {
public:
    explicit TProcessingRun(const TExceptionInfo &info) : info_(info) {}
    // True when the exception is handed on to the standard handling after the report.
    bool Run();

private:
    void recordException();
    void dropChangedModules();
    void chooseOptions();
    bool applyFilters();
    void readActiveControls();
    void takeCallStacks();
    void pauseThreads();
    void refreshLists();
    bool buildReport();
    void publish();
    void captureScreenshot();
    void noteCrashTime();
    void present();
    bool beforeOutput();
    void writeToConsole();
    void answerWithWebPage();
    void storePending();
    void showAndSend();
    void removeReportFolder();
    void resumeThreads();
    void requestFilterAction();
    void restartOrTerminate();

    const TExceptionInfo &info_;
    std::string program_, module_;
    std::unique_ptr<TCrashModuleOptions> options_;
    std::string logFile_;
    TCaughtException e_;
    std::unique_ptr<TExceptionProcessor> processor_;
    TProcessingOutcome outcome_;
    std::string customMessage_;
    std::string folder_;     // the report's private folder, made when something is shown or sent
    std::string screenshot_; // Screenshot.png in it, when one was taken
    std::string webPage_;    // LastHTMLPage.html in it, when a web page goes with the report
    std::string pageBeforeReport_;
    TReportChoice choice_ = TReportChoice::Continue;
    TThreadPause paused_; // released on every way out
    bool mainPaused_ = false;
};

bool TProcessingRun::Run()
{
    recordException();
    dropChangedModules();
    chooseOptions();
    if (!applyFilters())
        return outcome_.PassOn;
    readActiveControls();
    takeCallStacks();
    pauseThreads();
    refreshLists();
    if (buildReport()) {
        // A procedure handed to this thread from here on may change what the report depends on.
        MainThreadRunner().SetAfterProcedure([this] {
            outcome_.Duplicate = RecheckAfterProcedure(*options_, module_, logFile_, outcome_.Identity);
        });
        struct Clear {
            ~Clear() { MainThreadRunner().SetAfterProcedure(nullptr); }
        } clear;
        publish();
        captureScreenshot();
        noteCrashTime();
        present();
        removeReportFolder();
    }
    resumeThreads();
    if (outcome_.FailedStep != 0)
        return outcome_.PassOn;
    requestFilterAction();
    restartOrTerminate();
    return outcome_.PassOn;
}

// The time, the program and the module the exception is reported for.
void TProcessingRun::recordException()
{
    std::error_code ec;
    program_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    module_ = info_.ModuleFileName.empty() ? program_ : info_.ModuleFileName;
    e_.ExceptionTime = std::time(nullptr);
    e_.StartTime = startTime;
}

// Modules rebuilt since they were listed are read again (their options and debug data).
void TProcessingRun::dropChangedModules()
{
    CrashModulesList().DropChangedModules();
}

void TProcessingRun::chooseOptions()
{
    options_ = CurrentReportOptions(module_);
    logFile_ = options_->LogFileName(module_);
    processor_ = std::make_unique<TExceptionProcessor>(*options_, logFile_);
}

// Filters and the first send decision: whether this library reports the exception at all.
bool TProcessingRun::applyFilters()
{
    e_.ClassNames = classNames(info_);
    e_.Message = info_.Message;
    e_.Handled = !info_.Unhandled;
    return processor_->ApplyFilters(e_, outcome_);
}

// The window and control that had the focus, before anything of the report can change it; and the
// program's maker.
void TProcessingRun::readActiveControls()
{
    e_.ActiveControlsShown = !IsWebProgram() && !IsConsoleProgram();
    e_.GeneralValues.push_back({TGeneralItem::Company, ProgramCompany()});
    const std::uint64_t activeControlsBits = 0xFull << GeneralItemShowBit(TGeneralItem::FormClass);
    if (!e_.ActiveControlsShown || !(options_->Values().ShowOptions & activeControlsBits))
        return;
    const TActiveControls controls =
        ReadActiveControls([this](const std::function<void()> &read) { RunWithProgramWindows(info_, read); });
    e_.GeneralValues.insert(e_.GeneralValues.end(), {{TGeneralItem::FormClass, controls.FormClass},
                                                     {TGeneralItem::FormText, controls.FormText},
                                                     {TGeneralItem::ControlClass, controls.ControlClass},
                                                     {TGeneralItem::ControlText, controls.ControlText}});
}

void TProcessingRun::takeCallStacks()
{
    e_.Address = info_.Address;
    e_.ModuleFileName = module_;
    e_.ProgramFileName = module_;
    e_.Stack = callStacks(info_, options_->Values());
    if (!e_.Stack.empty() && !e_.Stack.front().moduleFileName.empty())
        e_.ModuleFileName = e_.Stack.front().moduleFileName;
}

// Other threads of the program wait while the report is made, when the behaviour options ask.
void TProcessingRun::pauseThreads()
{
    std::vector<TPauseCandidate> threads;
    for (std::uint32_t tid : ProcessThreadIds()) {
        if (IsThreadFiltered(tid)) // the reporter's own
            continue;
        TCrashThreadEntry entry;
        threads.push_back({tid, tid == MainThreadId(), CrashThreadsList().Find(tid, entry)});
    }
    const std::vector<std::uint32_t> pause =
        ThreadsToPause(options_->Values().BehaviourOptions, threads,
                       static_cast<std::uint32_t>(CurrentThreadId()), info_.ThreadId);
    mainPaused_ = std::find(pause.begin(), pause.end(), MainThreadId()) != pause.end();
    paused_.Pause(pause);
}

void TProcessingRun::resumeThreads()
{
    paused_.Release();
    mainPaused_ = false;
}

// The module and process lists of the report, read afresh when the report shows them.
void TProcessingRun::refreshLists()
{
    if (!(options_->Values().LogOptions & log_option::kModulesAndProcesses))
        return;
    CrashModulesList().RefreshModules();
    CrashProcessesList().RefreshProcesses();
    for (const auto &m : CrashModulesList().Items())
        e_.Modules.push_back(m.get());
    e_.Processes = CrashProcessesList().Items();
}

// The report: built, offered to the notify handlers, checked for duplicates and stored; false when it
// was not made (a veto, or a failure inside).
bool TProcessingRun::buildReport()
{
    e_.Threads = LinuxThreadInfo;
    e_.ProgramVersion = ProgramVersion();
    e_.ModuleVersion = ModuleFileVersion(e_.ModuleFileName, program_);
    e_.CompiledTime = ProgramLinkTime();
    if (struct stat st {}; e_.CompiledTime == 0 && ::stat(program_.c_str(), &st) == 0)
        e_.CompiledTime = st.st_mtime; // a program without a stamp: as far as its file tells
    if (info_.Context.Valid) {
        const TCpuContext &c = info_.Context;
        e_.Registers = {true,
                        c.rax,
                        c.rbx,
                        c.rcx,
                        c.rdx,
                        c.rsi,
                        c.rdi,
                        c.rbp,
                        c.rsp,
                        c.rip,
                        {c.r8, c.r9, c.r10, c.r11, c.r12, c.r13, c.r14, c.r15}};
    }
    const ProcessMemory memory;
    e_.Memory = info_.Memory ? info_.Memory : &memory;
    e_.AddressInfo = [this](std::uint64_t address) {
        TCrashStackEntry entry;
        GetAddressInfo(address, info_.ThreadId, entry, 0, 1);
        return entry;
    };
    processor_->SaveAfterDialog = true;
    processor_->Notify = [this] { return NotifyHandlers(&info_); };
    processor_->CustomData = [this] { return CustomDataLines(&info_); };
    processor_->Report(e_, outcome_);
    e_.Memory = nullptr; // `memory` ends here
    if (!outcome_.LogWarning.empty())
        TInternalWarnings().Warn(2, "Log", info_.Address, outcome_.LogWarning, false);
    return outcome_.FailedStep == 0 && outcome_.Reported;
}

// The counts and variables that texts, filters and later reports see; a web program's last page.
void TProcessingRun::publish()
{
    ++processedCount;
    setReportVariables(program_, e_.ModuleFileName, outcome_);
    customMessage_ = ExpandVariables(outcome_.CustomMessage);
    const TCrashOptionsRecord &o = options_->Values();
    const bool toWindow =
        info_.OutputKind == 1 || (info_.OutputKind == 0 && !IsWebProgram() && !IsConsoleProgram());
    if (toWindow && (outcome_.DialogType != 0 || (outcome_.SendWanted && (o.SendOptions & 0x11))))
        RunWithProgramWindows(info_, BringBackMainWindow);
    if (IsWebProgram() && (o.SendOptions & send_option::kLastHtmlPage)) {
        const char *tmp = std::getenv("TMPDIR");
        std::ifstream in(std::string(tmp && *tmp ? tmp : "/tmp") + "/LastHTMLPage.html", std::ios::binary);
        if (in)
            lastWebPage().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    pageBeforeReport_ = lastWebPage();
}

// The screen as it was, whenever the options send a screenshot: the report's package holds it
// whether it is sent now, chosen later in the dialog, or kept after a failed send.
void TProcessingRun::captureScreenshot()
{
    const TCrashOptionsRecord &o = options_->Values();
    if (!(o.SendOptions & send_option::kScreenshot) || (outcome_.DialogType == 0 && !outcome_.SendWanted))
        return;
    folder_ = PrivateReportFolder();
    if (folder_.empty())
        return;
    TScreenshotRequest request;
    request.SendOptions = o.SendOptions;
    request.AtException = RecordExceptionScreenState();
    if (CaptureScreenshot(request)) {
        screenshot_ = folder_ + "/Screenshot.png";
        AfterScreenshot(screenshot_);
    }
    FreeScreenshot();
}

void TProcessingRun::noteCrashTime()
{
    const TCrashOptionsRecord &o = options_->Values();
    if (o.AutoCrashOperation != 0)
        autoCrashTimes().Add(e_.ExceptionTime, o.AutoCrashCount);
}

// The report shown where the program meets its user: the console, a web page, or the dialogs.
void TProcessingRun::present()
{
    const TReportOutput output =
        ChooseReportOutput(info_.OutputKind, outcome_.DialogType, IsWebProgram(), IsConsoleProgram());
    if (output == TReportOutput::Console || output == TReportOutput::WebPage) {
        if (outcome_.DialogType == 0 || beforeOutput())
            output == TReportOutput::Console ? writeToConsole() : answerWithWebPage();
        storePending();
        if (outcome_.DialogType != 0)
            return; // nobody was asked, so nobody chose to send
    }
    showAndSend();
}

// The before-dialog action: false when a handler cancels the output.
bool TProcessingRun::beforeOutput()
{
    bool go = true;
    RunHandlers([&] { CrashTrapEvents().ExceptionActionNotify.Local(&info_, 0, go); });
    return go;
}

void TProcessingRun::writeToConsole()
{
    const std::string text = ConsoleReportText(options_->GetMessageText(4), outcome_.Report.Text);
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            TInternalWarnings().Warn(1, "Console", info_.Address,
                                     TInternalWarnings::GeneralFailureText("Console", nullptr, ""), false);
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The report (without a dialog type, the message alone) as the page the program answers with.
void TProcessingRun::answerWithWebPage()
{
    const std::string &text = outcome_.DialogType != 0 ? outcome_.Report.Text : outcome_.Message;
    const std::string page = WithOkButton(
        WebErrorPageText(options_->Values().HtmlLayout, info_.ApplicationTitle, text, outcome_.Identity));
    lastWebPage() = page;
    if (std::string warning; !WriteCgiResponse(STDOUT_FILENO, page, warning, IsWebProgram()))
        TInternalWarnings().Warn(1, "CGI", info_.Address, warning, false);
}

// A report that was to be stored after the dialog, when no dialog came.
void TProcessingRun::storePending()
{
    if (!outcome_.SavePending)
        return;
    outcome_.SavePending = false;
    if (const std::string warning =
            SaveReportToLog(logFile_, outcome_.Report.Text, options_->Values().ErrorsToSave);
        !warning.empty())
        TInternalWarnings().Warn(2, "Log", info_.Address, warning, false);
}

// The dialogs and sending: on the program's GUI thread when it can show them, else by the helper.
void TProcessingRun::showAndSend()
{
    if (outcome_.DialogType == 0 && !outcome_.SendWanted)
        return;
    if (folder_.empty())
        folder_ = PrivateReportFolder();
    const TCrashOptionsRecord &o = options_->Values();
    // The page the user had before the failure, not the error page that answered it.
    if ((o.SendOptions & send_option::kLastHtmlPage) && !pageBeforeReport_.empty() && !folder_.empty()) {
        webPage_ = folder_ + "/LastHTMLPage.html";
        std::ofstream(webPage_, std::ios::binary) << pageBeforeReport_;
    }
    TReportPresentation p {*options_,
                           outcome_.Report.Text,
                           logFile_,
                           screenshot_,
                           outcome_.Duplicate,
                           outcome_.DialogType,
                           customMessage_,
                           processedCount,
                           outcome_.SavePending,
                           outcome_.Message,
                           {},
                           webPage_,
                           {}};
    // A paused GUI thread cannot show the dialog: the helper shows it.
    if (info_.InProcessDialogPossible && ReportPresenter() && !mainPaused_) {
        choice_ = ReportPresenter()(p);
        if (!p.LogWarning.empty())
            TInternalWarnings().Warn(2, "Log", info_.Address, p.LogWarning, false);
    } else {
        THelperHandOver handOver;
        handOver.Report = outcome_.Report.Text;
        handOver.LogFileName = logFile_;
        handOver.ModuleFileName = module_;
        handOver.ScreenshotFile = screenshot_;
        handOver.LastWebPageFile = webPage_;
        handOver.ApplicationTitle = info_.ApplicationTitle;
        handOver.ProcessId = static_cast<std::uint32_t>(::getpid());
        handOver.Kind = static_cast<std::uint8_t>(info_.Kind);
        handOver.Unhandled = info_.Unhandled;
        handOver.Duplicate = outcome_.Duplicate;
        handOver.DialogType = static_cast<std::uint8_t>(outcome_.DialogType);
        handOver.CustomMessage = customMessage_;
        handOver.ProcessedCount = static_cast<std::uint32_t>(processedCount);
        handOver.SavePending = outcome_.SavePending;
        handOver.ExceptionMessage = outcome_.Message;
        handOver.Channel = true;
        const std::string file = WriteHelperHandOver(handOver, folder_);
        // The helper's dialog raises events; the handlers are this process's, run while it waits.
        const TReportEvents events = LocalReportEvents(&info_);
        const int helper = file.empty() ? kHelperFailed
                                        : RunHelperProcess(
                                              file, restartCommand.Executable,
                                              [&events](const std::vector<std::string> &request) {
                                                  return AnswerReportEvent(events, request);
                                              },
                                              [] { MainThreadRunner().RunPending(); });
        if (helper == kHelperFailed && outcome_.SavePending)
            storeUnlessStored(logFile_, outcome_, o.ErrorsToSave);
        choice_ = helper == kHelperRestart     ? TReportChoice::Restart
                  : helper == kHelperTerminate ? TReportChoice::Terminate
                                               : TReportChoice::Continue;
    }
}

void TProcessingRun::removeReportFolder()
{
    std::error_code ec;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ec);
}

// A filter's action, and the auto-crash operation when the recent crashes call for it.
void TProcessingRun::requestFilterAction()
{
    const TCrashOptionsRecord &o = options_->Values();
    if (choice_ == TReportChoice::Continue && outcome_.FilterAction != 0)
        choice_ = outcome_.FilterAction == 2 ? TReportChoice::Restart : TReportChoice::Terminate;
    if (choice_ == TReportChoice::Continue && outcome_.Reported && o.AutoCrashOperation != 0 &&
        autoCrashTimes().Due(o.AutoCrashCount, o.AutoCrashMinutes))
        choice_ = o.AutoCrashOperation == 2 ? TReportChoice::Restart : TReportChoice::Terminate;
}

void TProcessingRun::restartOrTerminate()
{
    if (choice_ != TReportChoice::Continue)
        RestartProgram(choice_ == TReportChoice::Restart, restartCommand);
}

} // namespace

std::uint8_t ProcessException(const TExceptionInfo &info)
{
    currentExceptionSlot.store(&info);
    struct Clear {
        ~Clear() { currentExceptionSlot.store(nullptr); }
    } clear;
    bool passOn = false;
    try {
        passOn = TProcessingRun(info).Run();
    } catch (...) {
        // the internal-error report is written by the processor; nothing reaches the program
    }
    return passOn ? 1 : 0;
}

} // namespace crashtrap
