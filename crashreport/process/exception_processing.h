#pragma once

// The processing of one caught exception up to the stored report: the filters decide whether and how it
// is reported, the identity is computed, the report text is built, the report log is searched for the
// same identity (a duplicate raises the stored report's Count and is not stored or sent again) and the
// report is added to the log. Every stage sets a step number; a failure inside the processing itself
// never reaches the program: it becomes an internal-error report that names the step.
// One exception at a time; the caller holds the processing lock.

#include "crashreport/core/exceptions_filters.h"
#include "crashreport/report/bug_report.h"

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace crashtrap {

class TCrashModuleOptions;

struct TCaughtException {
    std::vector<std::string> ClassNames; // the class, then its ancestors
    std::string Message;
    bool Handled = false;
    std::uint64_t Address = 0;
    std::string ModuleFileName;   // of the module that holds the address
    std::string ProgramFileName;  // empty: the options' module
    std::string ProgramVersion;   // "1.3", "major.minor.release.build"
    std::string ModuleVersion;    // "2.4", of the module that holds the address
    std::time_t CompiledTime = 0; // "1.5", 0 unknown
    TCrashStackList Stack;
    TCpuRegisters Registers;
    std::time_t StartTime = 0;
    std::time_t ExceptionTime = 0;
    bool CollectSystemFacts = true; // false in tests that compare whole texts
    TThreadInfoFn Threads;          // thread titles; none: priorities "??"
    std::vector<const TCrashModuleInfo *> Modules;
    std::vector<TCrashProcessInfo> Processes;
    const MemoryReader *Memory = nullptr; // for the assembler listing and the dumps
    TAddressInfoFn AddressInfo;
    bool ActiveControlsShown = true; // a windowed program, neither a web nor a console one
    // Items the caller reads itself (the active controls, the company); they win over the collected ones.
    std::vector<std::pair<TGeneralItem, std::string>> GeneralValues;
};

struct TProcessingOutcome {
    bool PassOn = false;   // hand the exception on to the standard handling
    bool Reported = false; // a report was built
    bool Duplicate = false;
    bool SendWanted = false;
    bool SavePending = false; // to be stored after the dialog (SaveAfterDialog)
    int DialogType = 0;
    bool DialogByFilter = false; // a filter chose the dialog type
    std::uint8_t Handler = 2;
    std::uint8_t FilterAction = 0;
    std::string CustomMessage;
    std::string Message; // the report's exception message
    std::string Identity;
    TBugReport Report;
    std::string LogWarning;    // the report log could not be used (internal warning code 2, "Log")
    int FailedStep = 0;        // the step of an internal error, 0 when none
    std::string InternalError; // the internal-error report
};

// The first active filter that matches, or none.
const TCrashExceptionFilter *MatchingFilter(const TCrashModuleOptions &options, const TCaughtException &e);

class TExceptionProcessor {
public:
    TExceptionProcessor(const TCrashModuleOptions &options, std::string logFileName);
    // Called at every step; a test throws from here to inject a failure.
    std::function<void(int step)> OnStep;
    // The exception-notify event: false stops the report before it is stored, shown or sent.
    std::function<bool()> Notify;
    // The custom-data event: "name=value" lines for the "Custom Information" group.
    std::function<std::vector<std::string>()> CustomData;
    // A report that a dialog will show is stored after it, with what the user added; else at once.
    bool SaveAfterDialog = false;
    TProcessingOutcome Process(const TCaughtException &exception);
    // The two halves of Process. The filters decide who handles the exception and how it is shown;
    // false when it is not this library's to report (or the filters failed).
    bool ApplyFilters(const TCaughtException &exception, TProcessingOutcome &outcome);
    // The identity, the report, the notify veto, the custom data, duplicates and the stored copy.
    void Report(const TCaughtException &exception, TProcessingOutcome &outcome);

private:
    void step(int number);
    // Runs a stage; a failure inside becomes the internal-error report of its step.
    void guarded(const TCaughtException &exception, TProcessingOutcome &outcome,
                 const std::function<void()> &stage);
    const TCrashModuleOptions &options_;
    std::string logFileName_;
    int step_ = 0;
};

// A log whose last report names another Version Number than `version` (not empty) is deleted, so that
// a new version of the program starts a new log; true when it was.
bool DeleteLogOfOtherVersion(const std::string &logFileName, const std::string &version);

// Adds the report to the log (keeping at most `maximum`); the warning text, empty when stored.
std::string SaveReportToLog(const std::string &logFileName, const std::string &report, int maximum);

// "Version   : 7.0.0", date, system, section (the step), exception class and message, call stack.
std::string InternalErrorText(int step, const std::string &exceptionClass, const std::string &message);

} // namespace crashtrap
