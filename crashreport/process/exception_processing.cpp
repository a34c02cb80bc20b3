#include "crashreport/process/exception_processing.h"

#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/system_texts.h"
#include "crashreport/process/internal_error.h"
#include "crashreport/report/duplicate_report.h"
#include "crashreport/report/log_file.h"
#include "crashreport/report/report_groups.h"
#include "crashreport/report/system_info.h"

#include <filesystem>
#include <fstream>
#include <typeinfo>

namespace crashtrap {

namespace {

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

const TCrashExceptionFilter *MatchingFilter(const TCrashModuleOptions &options, const TCaughtException &e)
{
    for (const TCrashExceptionFilter &filter : options.Filters().Items()) {
        if (filter.Kind != 1)
            continue;
        if ((filter.ExceptionType == 1 && !e.Handled) || (filter.ExceptionType == 2 && e.Handled))
            continue;
        for (const std::string &name : e.ClassNames)
            if (name == filter.ExceptionClass)
                return &filter;
    }
    return nullptr;
}

TExceptionProcessor::TExceptionProcessor(const TCrashModuleOptions &options, std::string logFileName)
    : options_(options), logFileName_(std::move(logFileName))
{
}

void TExceptionProcessor::step(int number)
{
    step_ = number;
    if (OnStep)
        OnStep(number);
}

TProcessingOutcome TExceptionProcessor::Process(const TCaughtException &e)
{
    TProcessingOutcome out;
    if (ApplyFilters(e, out))
        Report(e, out);
    return out;
}

bool TExceptionProcessor::ApplyFilters(const TCaughtException &e, TProcessingOutcome &out)
{
    const TCrashOptionsRecord &o = options_.Values();
    guarded(e, out, [&] {
        step(1);
        step(2);
        out.DialogType = o.DialogType;
        if (o.HandlingSwitch) {
            if (const TCrashExceptionFilter *filter = MatchingFilter(options_, e)) {
                out.Handler = filter->Handler;
                out.FilterAction = filter->Action;
                out.DialogType = filter->DialogChoice <= 1 ? (filter->DialogChoice == 0 ? 0 : o.DialogType)
                                                           : filter->DialogChoice - 1;
                out.DialogByFilter = true;
                out.CustomMessage = filter->Message;
            }
        }
        step(201);
        step(3);
        out.SendWanted = o.EmailSendMode != 0 || o.WebSendMode != 0;
        // Handler 1 is the standard handling, which the exception is handed on to; 0 consumes it.
        if (out.Handler != 2)
            out.PassOn = out.Handler == 1;
    });
    return out.Handler == 2 && out.FailedStep == 0;
}

void TExceptionProcessor::Report(const TCaughtException &e, TProcessingOutcome &out)
{
    const TCrashOptionsRecord &o = options_.Values();
    const auto text = [this](int n) { return options_.GetMessageText(n); };
    guarded(e, out, [&] {
        step(4);
        const std::string type = e.ClassNames.empty() ? "Unknown exception type" : e.ClassNames.front();
        const std::string name =
            baseName(e.ProgramFileName.empty() ? options_.ModuleName() : e.ProgramFileName);
        const std::string module = baseName(e.ModuleFileName);
        out.Identity = ExceptionIdentity(name, module, type, e.Stack);

        step(6);
        TBugReportInput in;
        in.Text = text;
        in.ShowOptions = o.ShowOptions;
        in.LogOptions = o.LogOptions;
        in.ActiveControlsShown = e.ActiveControlsShown;
        in.StackKinds = GetStackOptionsKinds(o.CallStackOptions);
        in.Stack = &e.Stack;
        in.ExceptionAddress = e.Address;
        in.Registers = e.Registers;
        in.Threads = e.Threads;
        in.Modules = e.Modules;
        in.Processes = e.Processes;
        in.Memory = e.Memory;
        in.AddressInfo = e.AddressInfo;
        if (e.CollectSystemFacts)
            CollectSystemValues(in.General, e.StartTime, e.ExceptionTime);
        ItemOf(in.General, TGeneralItem::NameDescription) = name;
        ItemOf(in.General, TGeneralItem::Address) = e.Address ? HexAddress(e.Address) : std::string();
        ItemOf(in.General, TGeneralItem::ModuleName) = module;
        ItemOf(in.General, TGeneralItem::Type) = type;
        std::string message = e.Message.empty() ? "Unknown error message." : e.Message;
        if (!message.ends_with("."))
            message += ".";
        ItemOf(in.General, TGeneralItem::Message) = message;
        out.Message = message;
        ItemOf(in.General, TGeneralItem::VersionNumber) = e.ProgramVersion;
        ItemOf(in.General, TGeneralItem::ModuleVersion) = e.ModuleVersion;
        if (e.CompiledTime != 0)
            ItemOf(in.General, TGeneralItem::CompilationDate) = InternetDate(e.CompiledTime);
        ItemOf(in.General, TGeneralItem::Id) = out.Identity;
        ItemOf(in.General, TGeneralItem::Count) = "1";
        ItemOf(in.General, TGeneralItem::Status) = "New";
        for (const auto &[item, value] : e.GeneralValues)
            ItemOf(in.General, item) = value;
        step(7);
        out.Report = BuildBugReport(in);
        step(702);
        if (Notify && !Notify()) {
            out.PassOn = true;
            return;
        }
        if (CustomData && (o.ShowOptions >> 47) & 1)
            if (const std::vector<std::string> lines = CustomData(); !lines.empty())
                AddReportList(out.Report, text(91), lines);
        out.Reported = true;

        step(703);
        // A log that cannot be read or written (not ours, too large, a full disk) costs the stored copy
        // only: the report is still shown and sent.
        try {
            {
                TLogFile log(logFileName_, false);
                step(704);
                out.Duplicate = IsDuplicateReport(log, out.Identity, true, o.LogOptions);
            }
            step(15);
            if (o.LogOptions & log_option::kNewLogForNewVersion)
                DeleteLogOfOtherVersion(logFileName_, e.ProgramVersion);
            step(12);
            if (o.SaveLogFile && !out.Duplicate) {
                if (SaveAfterDialog && out.DialogType != 0) {
                    out.SavePending = true;
                } else {
                    TLogFile log(logFileName_, false);
                    log.Add(out.Report.Text, o.ErrorsToSave);
                    log.Save();
                }
            }
        } catch (const ELogFileError &error) {
            out.LogWarning = std::string("[ELogFileError] ") + error.what();
        }
        step(705);
        out.SendWanted = out.SendWanted && !out.Duplicate;
        step(17);
        if (o.BehaviourOptions & 0x80)
            out.PassOn = true;
        step(18);
    });
}

void TExceptionProcessor::guarded(const TCaughtException &e, TProcessingOutcome &out,
                                  const std::function<void()> &stage)
{
    TInternalErrorFacts failure;
    try {
        stage();
    } catch (const std::exception &error) {
        out.FailedStep = step_;
        out.InternalError = InternalErrorText(step_, typeid(error).name(), error.what());
        failure.ExceptionClass = typeid(error).name();
        failure.Message = error.what();
    } catch (...) {
        out.FailedStep = step_;
        out.InternalError = InternalErrorText(step_, "", "General internal error.");
    }
    if (out.FailedStep == 0)
        return;
    std::ofstream(logFileName_ + ".internal.log", std::ios::binary | std::ios::app)
        << out.InternalError << "\r\n\r\n";
    failure.Section = std::to_string(out.FailedStep);
    failure.LastExceptionClass = e.ClassNames.empty() ? std::string() : e.ClassNames.front();
    failure.Abort = failure.LastExceptionClass == "EAbort";
    TInternalErrorEnvironment environment;
    environment.ProgramFileName = e.ProgramFileName.empty() ? options_.ModuleName() : e.ProgramFileName;
    environment.Memory = e.Memory;
    InternalError(failure, environment); // told to a developer under a debugger
}

bool DeleteLogOfOtherVersion(const std::string &logFileName, const std::string &version)
{
    std::string last;
    try {
        const TLogFile log(logFileName, true);
        if (log.Count() == 0)
            return false;
        last = log.ItemValue("1.3", log.Count() - 1);
    } catch (const ELogFileError &) {
        return false;
    }
    if (last.empty() || last == version)
        return false;
    std::error_code ec;
    std::filesystem::permissions(logFileName, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    return std::filesystem::remove(logFileName, ec);
}

std::string SaveReportToLog(const std::string &logFileName, const std::string &report, int maximum)
{
    try {
        TLogFile log(logFileName, false);
        log.Add(report, maximum);
        log.Save();
        return {};
    } catch (const ELogFileError &error) {
        return std::string("[ELogFileError] ") + error.what();
    }
}

std::string InternalErrorText(int step, const std::string &exceptionClass, const std::string &message)
{
    return "Version   : 7.0.0\r\nDate      : " + InternetDate(std::time(nullptr)) +
           "\r\nOS        : " + OperatingSystemName() + "\r\nSection   : " + std::to_string(step) +
           "\r\nException : " + exceptionClass + "\r\nMessage   : " + message +
           "\r\nCall Stack: " + FormatStackForInternalError();
}

} // namespace crashtrap
