#pragma once

// The old instance's half of the self-upgrade: the update job has unpacked a new program into
// temp/bin/; when it is newer than the running one (version stamps compared numerically), the user
// is told or asked, the program closes down, starts temp/bin/Ferlio detached with its process id
// and the installation folder (installation mode then ends this process, copies the files and
// starts the installed program) and terminates. Main thread.

#include <functional>
#include <string>
#include <vector>

namespace ferlio {

// AppPath + "temp/bin/Ferlio".
std::string DownloadedProgramFile();
// The version stamp of the downloaded program, "" when there is none.
std::string DownloadedProgramVersion();
// True when the downloaded program's version is above ours.
bool IsNewerProgramReady();

struct TUpgradeHost {
    // An information box with OK (forced upgrade).
    std::function<void(const std::string &text)> ShowInfo;
    // A question with Yes and No; true for Yes.
    std::function<bool(const std::string &text)> AskYesNo;
    std::function<void()> ShutdownApplication;
    // Starts program detached; false when it could not be started.
    std::function<bool(const std::string &program, const std::vector<std::string> &args)> StartDetached;
    std::function<void()> Terminate;
};

// TfrmMain.StartUpgrade. Before anything is closed, the downloaded program must exist, be
// executable and be newer; else the user is told that updating failed and nothing else happens.
// Returns true when the program closed down and handed over.
bool StartUpgrade(bool forced, const TUpgradeHost &host);

} // namespace ferlio
