#include "mainwindow/upgrade.h"

#include "foundation/app_paths.h"
#include "foundation/lang_messages.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"
#include "mainwindow/installation_mode.h"
#include "platform/ini/ini_file.h"
#include "platform/system/version_stamp.h"
#include "update/update_thread.h"

#include <exception>
#include <unistd.h>

namespace ferlio {
namespace {

enum : int { kMustUpgrade = 52, kUpdateErrors = 55, kAskUpgrade = 141 };

} // namespace

std::string DownloadedProgramFile()
{
    return AppPath() + "temp/bin/" + kProgramFileName;
}

std::string DownloadedProgramVersion()
{
    return GetFileVersionStr(DownloadedProgramFile());
}

bool IsNewerProgramReady()
{
    const std::string version = DownloadedProgramVersion();
    return !version.empty() && CompareVersionStr(platform::programVersion(), version) < 0;
}

bool StartUpgrade(bool forced, const TUpgradeHost &host)
{
    const std::string program = DownloadedProgramFile();
    const std::string version = DownloadedProgramVersion();
    if (access(program.c_str(), X_OK) != 0 || !IsNewerProgramReady()) {
        WriteLog("Upgrade refused: " + program + " is missing, not executable or not newer", true);
        host.ShowInfo(LangStrings(kUpdateErrors));
        return false;
    }
    // A program from a site without a signature is said to be one, every time it is offered.
    const std::string unsignedNote =
        platform::IniFile(AppPath() + "temp/bin/" + kUpgradeVersionsFile).readBool("Site", "Signed", true)
            ? ""
            : "\n\n" + LangMessage("UnsignedUpgrade",
                                   "The update site of this program is not signed: nothing proves where it "
                                   "comes from.");
    if (forced)
        host.ShowInfo(LangFormat(kMustUpgrade, {version}) + unsignedNote);
    else if (!host.AskYesNo(LangFormat(kAskUpgrade, {version}) + unsignedNote))
        return false;
    try {
        host.ShutdownApplication();
    } catch (const std::exception &e) {
        LogException("TfrmMain.StartUpgrade", e);
    }
    // Arguments go as a list: the folder needs no quotes to stay one argument.
    if (!host.StartDetached(program, {std::to_string(getpid()), AppPath()}))
        WriteLog("Upgrade: " + program + " could not be started", true);
    host.Terminate();
    return true;
}

} // namespace ferlio
