#include "mainwindow/thread_notify.h"

#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "platform/system/version_stamp.h"
#include "update/update_job_ids.h"
#include "update/update_servers.h"

#include <algorithm>

namespace ferlio {

const char *const kNoUpdateServerText = "No update server is configured for this build of Ferlio.";

namespace {

enum : int { kDataUpdated = 53, kLatestData = 54, kUpdateErrors = 55, kLatestVersion = 144 };

} // namespace

void TUpdateResults::notify(const std::string &text)
{
    if (host_.TrayIconVisible())
        host_.ShowTrayBalloon(text);
    else
        host_.ShowInfo(text);
}

void TUpdateResults::ThreadNotify(std::uint8_t jobId, const TUpdateFileRec &info, std::uint8_t status)
{
    const auto result = static_cast<PackageResult>(status);
    switch (jobId) {
    case kChannelDataReport:
        // Cleared before anything is shown: a result box runs an event loop, in which the timer
        // would see the ended job still marked running and report a failure on top.
        DataUpdateRunning = false;
        if (result == PackageResult::Installed) {
            host_.LoadTree();
            notify(LangFormat(kDataUpdated, {info.Ver}));
        } else if (result == PackageResult::Current) {
            if (host_.TreeNodeCount() < 2)
                host_.LoadTree();
            if (ManualDataUpdate)
                notify(LangStrings(kLatestData));
        } else if (ManualDataUpdate) {
            notify(LangStrings(kUpdateErrors));
        }
        host_.SetTrimCountdown(2);
        break;
    case kProgramFilesReport:
        ProgramUpdateRunning = false;
        if (result == PackageResult::Installed || result == PackageResult::Current) {
            if (host_.IsNewerProgramReady()) {
                if (ManualProgramUpdate || host_.AutoUpdate())
                    host_.StartUpgrade(false);
                else
                    host_.ShowUpgradeLabel();
            } else if (ManualProgramUpdate) {
                // With the tray icon hidden a balloon would not be seen: then a box.
                notify(LangFormat(kLatestVersion, {platform::programVersion()}));
            }
        } else if (ManualProgramUpdate) {
            notify(LangStrings(kUpdateErrors));
        }
        break;
    case kBulletinReport:
        host_.ShowBulletin(info.Mode, info.Url, info.Ver);
        break;
    case kInfoBarReport:
        host_.SetInfoItems(info.Url, info.Mode);
        break;
    case kPackageReport:
        if (result == PackageResult::Failed) {
            host_.ClearUpdateSuffix();
            host_.ShowInfo(LangStrings(kUpdateErrors));
        } else {
            host_.LoadTree();
        }
        break;
    default:
        break;
    }
}

bool TUpdateResults::serversConfigured()
{
    const std::vector<std::string> bases = UpdateServerBases();
    if (std::any_of(bases.begin(), bases.end(), [](const std::string &base) { return !base.empty(); }))
        return true;
    WriteLog("No update server is configured");
    host_.ShowInfo(kNoUpdateServerText);
    return false;
}

void TUpdateResults::nUpdateDataClick()
{
    if (!serversConfigured())
        return;
    ManualDataUpdate = true;
    DataUpdateRunning = true;
    host_.SaveTree();
    host_.UpdateCheckedNow();
    host_.StartUpdate(kChannelDataJob, true);
}

void TUpdateResults::nUpdateBinClick()
{
    if (!serversConfigured())
        return;
    ManualProgramUpdate = true;
    ProgramUpdateRunning = true;
    host_.SaveTree();
    host_.StartUpdate(kProgramFilesJob, true);
}

void TUpdateResults::CheckEndedJobs(const std::vector<std::uint8_t> &runningJobIds)
{
    const auto running = [&](std::uint8_t id) {
        return std::find(runningJobIds.begin(), runningJobIds.end(), id) != runningJobIds.end();
    };
    if (DataUpdateRunning && !running(kChannelDataJob)) {
        DataUpdateRunning = false;
        notify(LangStrings(kUpdateErrors));
    }
    if (ProgramUpdateRunning && !running(kProgramFilesJob)) {
        ProgramUpdateRunning = false;
        notify(LangStrings(kUpdateErrors));
    }
}

} // namespace ferlio
