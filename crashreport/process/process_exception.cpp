// ProcessException, the processing of a captured exception (see capture/exception_info.h): the report
// is built and stored, then the dialogs are shown and the report is sent either on the GUI thread of
// this process (when it is healthy and a presenter is installed) or by a helper process, and the
// program continues, restarts or ends as the user or a filter chose.

#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/crash_threads_list.h"
#include "crashreport/capture/exception_info.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/internal_warning.h"
#include "crashreport/core/module_versions.h"
#include "crashreport/core/never_destroyed.h"
#include "crashreport/core/system_services.h"
#include "crashreport/core/system_texts.h"
#include "crashreport/core/variables.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/modules/crash_processes_list.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/os/restart_program.h"
#include "crashreport/os/thread_stack.h"
#include "crashreport/process/auto_crash.h"
#include "crashreport/process/crash_trap_events.h"
#include "crashreport/process/exception_processing.h"
#include "crashreport/process/report_options.h"
#include "crashreport/process/report_presenter.h"
#include "crashreport/process/thread_titles.h"
#include "crashreport/report/duplicate_report.h"
#include "crashreport/report/log_file.h"
#include "crashreport/report/screenshot.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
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

std::uint8_t ProcessException(const TExceptionInfo &info)
{
    currentExceptionSlot.store(&info);
    struct Clear {
        ~Clear() { currentExceptionSlot.store(nullptr); }
    } clear;
    std::error_code ec;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string module = info.ModuleFileName.empty() ? program : info.ModuleFileName;
    try {
        std::unique_ptr<TCrashModuleOptions> options = CurrentReportOptions(module);
        const TCrashOptionsRecord &o = options->Values();
        TCaughtException e;
        e.ClassNames = classNames(info);
        e.Message = info.Message;
        e.Handled = !info.Unhandled;
        e.Address = info.Address;
        e.ModuleFileName = module;
        e.ProgramFileName = module;
        e.StartTime = startTime;
        e.ExceptionTime = std::time(nullptr);
        e.Stack = callStacks(info, o);
        if (!e.Stack.empty() && !e.Stack.front().moduleFileName.empty())
            e.ModuleFileName = e.Stack.front().moduleFileName;
        e.Threads = LinuxThreadInfo;
        e.ProgramVersion = ProgramVersion();
        e.ModuleVersion = ModuleFileVersion(e.ModuleFileName, program);
        if (struct stat st {}; ::stat(program.c_str(), &st) == 0)
            e.CompiledTime = st.st_mtime; // the link time, as far as a file tells it
        if (info.Context.Valid) {
            const TCpuContext &c = info.Context;
            e.Registers = {true,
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
        if (o.LogOptions & 0x10) {
            CrashModulesList().RefreshModules();
            CrashProcessesList().RefreshProcesses();
            for (const auto &m : CrashModulesList().Items())
                e.Modules.push_back(m.get());
            e.Processes = CrashProcessesList().Items();
        }
        const ProcessMemory memory;
        e.Memory = info.Memory ? info.Memory : &memory;
        e.AddressInfo = [&info](std::uint64_t address) {
            TCrashStackEntry entry;
            GetAddressInfo(address, info.ThreadId, entry, 0, 1);
            return entry;
        };
        const std::string logFile = options->LogFileName(module);
        TExceptionProcessor processor(*options, logFile);
        processor.SaveAfterDialog = true;
        processor.Notify = [&info] {
            bool go = true;
            RunHandlers([&] {
                (info.Unhandled ? CrashTrapEvents().ExceptionNotify
                                : CrashTrapEvents().HandledExceptionNotify)
                    .Local(&info, go);
            });
            return go;
        };
        processor.CustomData = [&info] {
            std::vector<std::string> lines;
            RunHandlers([&] { CrashTrapEvents().CustomDataRequest.Local(&info, lines); });
            return lines;
        };
        const TProcessingOutcome outcome = processor.Process(e);
        if (!outcome.LogWarning.empty())
            TInternalWarnings().Warn(2, "Log", info.Address, outcome.LogWarning, false);
        if (outcome.FailedStep != 0 || !outcome.Reported)
            return 1;
        ++processedCount;
        setReportVariables(program, e.ModuleFileName, outcome);
        const std::string customMessage = ExpandVariables(outcome.CustomMessage);
        if (o.AutoCrashOperation != 0)
            autoCrashTimes().Add(e.ExceptionTime, o.AutoCrashCount);

        const bool needed = outcome.DialogType != 0 || outcome.SendWanted;
        TReportChoice choice = TReportChoice::Continue;
        if (needed) {
            const std::string folder = PrivateReportFolder();
            std::string screenshot;
            if ((o.SendOptions & 0x10) && outcome.SendWanted && !folder.empty()) {
                TScreenshotRequest request;
                request.SendOptions = o.SendOptions;
                request.AtException = RecordExceptionScreenState();
                if (CaptureScreenshot(request)) {
                    screenshot = folder + "/Screenshot.png";
                    AfterScreenshot(screenshot);
                }
                FreeScreenshot();
            }
            TReportPresentation p {*options,
                                   outcome.Report.Text,
                                   logFile,
                                   screenshot,
                                   outcome.Duplicate,
                                   outcome.DialogType,
                                   customMessage,
                                   processedCount,
                                   outcome.SavePending,
                                   outcome.Message,
                                   {}};
            if (info.InProcessDialogPossible && ReportPresenter()) {
                choice = ReportPresenter()(p);
                if (!p.LogWarning.empty())
                    TInternalWarnings().Warn(2, "Log", info.Address, p.LogWarning, false);
            } else {
                THelperHandOver handOver;
                handOver.Report = outcome.Report.Text;
                handOver.LogFileName = logFile;
                handOver.ModuleFileName = module;
                handOver.ScreenshotFile = screenshot;
                handOver.ApplicationTitle = info.ApplicationTitle;
                handOver.ProcessId = static_cast<std::uint32_t>(::getpid());
                handOver.Kind = static_cast<std::uint8_t>(info.Kind);
                handOver.Unhandled = info.Unhandled;
                handOver.Duplicate = outcome.Duplicate;
                handOver.DialogType = static_cast<std::uint8_t>(outcome.DialogType);
                handOver.CustomMessage = customMessage;
                handOver.ProcessedCount = static_cast<std::uint32_t>(processedCount);
                handOver.SavePending = outcome.SavePending;
                handOver.ExceptionMessage = outcome.Message;
                const std::string file = WriteHelperHandOver(handOver, folder);
                const int helper =
                    file.empty() ? kHelperFailed : RunHelperProcess(file, restartCommand.Executable);
                if (helper == kHelperFailed && outcome.SavePending)
                    storeUnlessStored(logFile, outcome, o.ErrorsToSave);
                choice = helper == kHelperRestart     ? TReportChoice::Restart
                         : helper == kHelperTerminate ? TReportChoice::Terminate
                                                      : TReportChoice::Continue;
            }
            std::filesystem::remove_all(folder, ec);
        }
        if (choice == TReportChoice::Continue && outcome.FilterAction != 0)
            choice = outcome.FilterAction == 2 ? TReportChoice::Restart : TReportChoice::Terminate;
        if (choice == TReportChoice::Continue && o.AutoCrashOperation != 0 &&
            autoCrashTimes().Due(o.AutoCrashCount, o.AutoCrashMinutes))
            choice = o.AutoCrashOperation == 2 ? TReportChoice::Restart : TReportChoice::Terminate;
        if (choice != TReportChoice::Continue)
            RestartProgram(choice == TReportChoice::Restart, restartCommand);
        return 0;
    } catch (...) {
        return 1; // the internal-error report is written by the processor; nothing reaches the program
    }
}

} // namespace crashtrap
