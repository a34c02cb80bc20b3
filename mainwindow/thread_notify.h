#pragma once

// What the main window does with the results of the update jobs (TfrmMain.ThreadNotify): reloads
// the channel tree, tells the user (a tray balloon, or a box when the tray icon is hidden), shows
// the bulletin, takes the info-bar list and offers a newer program; and the two menu commands that
// start an update by hand. Main thread.

#include "foundation/job_thread.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ferlio {

class TThreadNotifyHost {
public:
    virtual ~TThreadNotifyHost() = default;

    // TfrmPlayList: LoadTree at the top level, the node count, ClearUpdateSuffix, SaveTree.
    virtual void LoadTree() = 0;
    virtual int TreeNodeCount() = 0;
    virtual void ClearUpdateSuffix() = 0;
    virtual void SaveTree() = 0;
    virtual bool TrayIconVisible() = 0;
    virtual void ShowTrayBalloon(const std::string &text) = 0;
    // A box titled "Information" over the main window.
    virtual void ShowInfo(const std::string &text) = 0;
    // Creates the bulletin window when it does not exist and shows the bulletin.
    virtual void ShowBulletin(int mode, const std::string &url, const std::string &size) = 0;
    // The info-bar list of an update job.
    virtual void SetInfoItems(const std::string &items, int count) = 0;
    virtual bool AutoUpdate() = 0;
    virtual bool IsNewerProgramReady() = 0;
    virtual void StartUpgrade(bool forced) = 0;
    virtual void ShowUpgradeLabel() = 0;
    virtual void SetTrimCountdown(int ticks) = 0;
    // LastUpdateCheck of the main timer := now.
    virtual void UpdateCheckedNow() = 0;
    virtual void StartUpdate(std::uint8_t jobId, bool force) = 0;
};

// Shown by a manual update when the build has no update server.
extern const char *const kNoUpdateServerText;

class TUpdateResults {
public:
    explicit TUpdateResults(TThreadNotifyHost &host) : host_(host) {}

    // TfrmMain.ThreadNotify.
    void ThreadNotify(std::uint8_t jobId, const TUpdateFileRec &info, std::uint8_t status);
    // The menu commands Update Data and Upgrade.
    void nUpdateDataClick();
    void nUpdateBinClick();
    // Called every tick with the ids of the jobs still running. A manual update whose job ended
    // without a report (no server answered) has failed as far as the user can tell.
    void CheckEndedJobs(const std::vector<std::uint8_t> &runningJobIds);

    bool ManualDataUpdate = false;
    bool DataUpdateRunning = false;
    bool ManualProgramUpdate = false;
    bool ProgramUpdateRunning = false;

private:
    // A tray balloon when the tray icon shows, else a box.
    void notify(const std::string &text);
    bool serversConfigured();

    TThreadNotifyHost &host_;
};

} // namespace ferlio
