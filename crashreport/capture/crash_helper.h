#pragma once

// The crash helper: when the failed process cannot show a window (the GUI thread is the one that
// failed, or there is no GUI), processing writes the report and what the helper needs into a
// hand-over file and starts this same executable with one argument, kHelperArgument followed by the
// file's name. One parameter is never installation mode (that takes two or more). The helper shows
// the dialog, sends the report and exits. The user's choice (THelperChoice) travels on the helper
// channel (helper_channel.h), never as the exit status, which Qt and libraries also set (Qt ends with
// 1 when its X connection breaks). The reporter is not installed in the helper process.

#include "crashreport/capture/helper_channel.h"

#include <cstdint>
#include <functional>
#include <string>

namespace crashtrap {

constexpr const char *kHelperArgument = "--crashtrap-helper=";

// kHelperFailed: the helper could not run or ended without a choice; the report is stored and
// nothing restarts.
enum THelperChoice : int { kHelperContinue = 0, kHelperRestart = 1, kHelperTerminate = 2, kHelperFailed = 3 };

// What processing decided travels with the report: the helper shows and sends as the failed process
// would have.
struct THelperHandOver {
    std::string Report;          // the report text
    std::string LogFileName;     // the report log it is stored in
    std::string ModuleFileName;  // the executable whose options (its configuration block) apply
    std::string ScreenshotFile;  // empty when none was taken
    std::string LastWebPageFile; // the web page a web program last answered with, to go with the report
    std::string ApplicationTitle;
    std::uint32_t ProcessId = 0; // the failed process
    std::uint8_t Kind = 0;       // TExceptionKind
    bool Unhandled = true;
    bool Duplicate = false;      // the log already held it: counted, never stored or sent again
    std::uint8_t DialogType = 2; // as the options or a filter chose; 0 none
    std::string CustomMessage;   // a filter's message, shown in place of the exception's
    std::uint32_t ProcessedCount = 1;
    bool SavePending = false; // the helper stores the report after the dialog
    std::string ExceptionMessage;
    bool Channel = false; // the channel to the failed process is at kHelperChannelFd

    bool operator==(const THelperHandOver &) const = default;
};

// Writes the hand-over into a new private file (mode 0600) in `folder`; its name, empty on failure.
std::string WriteHelperHandOver(const THelperHandOver &handOver, const std::string &folder);
// False when the file is missing, not a regular file (never waits on a pipe) or damaged.
bool ReadHelperHandOver(const std::string &fileName, THelperHandOver &handOver);

// The hand-over file when the command line is exactly the program and the helper argument; else empty.
std::string HelperHandOverFile(int argc, const char *const *argv);
bool IsHelperProcess(); // this process was started as a helper (read from /proc/self/cmdline)

// Starts `executable` (default /proc/self/exe) as helper on the file (written with Channel set), with
// the channel at kHelperChannelFd, answers its event requests with `answer` (calling `whileWaiting`
// about every 10 ms) and waits for it to end; the choice it wrote, or kHelperFailed when it wrote none.
int RunHelperProcess(const std::string &handOverFile, const std::string &executable = {},
                     const THelperAnswer &answer = {}, const std::function<void()> &whileWaiting = {});

// Implemented by processing (dialogs, delivery): the helper's whole body; writes the user's choice
// on the channel when there is one and returns it (THelperChoice).
int CrashHelperMain(const std::string &handOverFile);

} // namespace crashtrap
