#include "foundation/lang_strings.h"
#include "foundation/shared_routines.h"
#include "mainwindow/thread_notify.h"
#include "platform/system/version_stamp.h"
#include "update/update_servers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ferlio;

class FakeNotifyHost : public TThreadNotifyHost {
public:
    void LoadTree() override { calls.push_back("load tree"); }
    int TreeNodeCount() override { return nodes; }
    void ClearUpdateSuffix() override { calls.push_back("clear suffix"); }
    void SaveTree() override { calls.push_back("save tree"); }
    bool TrayIconVisible() override { return tray; }
    void ShowTrayBalloon(const std::string &text) override { calls.push_back("balloon " + text); }
    void ShowInfo(const std::string &text) override
    {
        calls.push_back("box " + text);
        if (whileShown)
            whileShown();
    }
    void ShowBulletin(int mode, const std::string &url, const std::string &size) override
    {
        calls.push_back("bulletin " + std::to_string(mode) + " " + url + " " + size);
    }
    void SetInfoItems(const std::string &items, int count) override
    {
        calls.push_back("info " + std::to_string(count) + " " + items);
    }
    bool AutoUpdate() override { return autoUpdate; }
    bool IsNewerProgramReady() override { return newer; }
    void StartUpgrade(bool forced) override
    {
        calls.push_back(forced ? "upgrade forced" : "upgrade asking");
        if (whileShown)
            whileShown();
    }
    void ShowUpgradeLabel() override { calls.push_back("upgrade label"); }
    void SetTrimCountdown(int ticks) override { calls.push_back("trim " + std::to_string(ticks)); }
    void UpdateCheckedNow() override { calls.push_back("checked now"); }
    void StartUpdate(std::uint8_t job, bool force) override
    {
        calls.push_back("job " + std::to_string(job) + (force ? " forced" : ""));
    }

    int nodes = 10;
    bool tray = true;
    bool autoUpdate = true;
    bool newer = false;
    std::vector<std::string> calls;
    // What runs while a box or the upgrade question is open (its event loop).
    std::function<void()> whileShown;
};

struct NotifyCase {
    const char *name;
    std::uint8_t job;
    std::uint8_t status;
    bool manualData = false, manualProgram = false, tray = true, autoUpdate = true, newer = false;
    int nodes = 10;
    std::vector<std::string> calls;
};

TEST(ThreadNotifyTest, EachJobAndStatusHasItsAction)
{
    const std::string latest =
        "You already have the latest version(" + platform::programVersion() + ") of Ferlio.";
    const NotifyCase cases[] = {
        {"data installed",
         2,
         1,
         false,
         false,
         true,
         true,
         false,
         10,
         {"load tree", "balloon Data have been updated to 2026121401.", "trim 2"}},
        {"data installed, no tray",
         2,
         1,
         false,
         false,
         false,
         true,
         false,
         10,
         {"load tree", "box Data have been updated to 2026121401.", "trim 2"}},
        {"data current, automatic", 2, 2, false, false, true, true, false, 10, {"trim 2"}},
        {"data current, empty tree", 2, 2, false, false, true, true, false, 1, {"load tree", "trim 2"}},
        {"data current, manual",
         2,
         2,
         true,
         false,
         true,
         true,
         false,
         10,
         {"balloon You already have the latest data.", "trim 2"}},
        {"data failed, automatic", 2, 0, false, false, true, true, false, 10, {"trim 2"}},
        {"data failed, manual",
         2,
         0,
         true,
         false,
         false,
         true,
         false,
         10,
         {"box Errors in updating.", "trim 2"}},
        {"newer program, auto update", 4, 1, false, false, true, true, true, 10, {"upgrade asking"}},
        {"newer program at hand, manual", 4, 2, false, true, true, false, true, 10, {"upgrade asking"}},
        {"newer program, no auto update", 4, 1, false, false, true, false, true, 10, {"upgrade label"}},
        {"program not newer, automatic", 4, 1, false, false, true, true, false, 10, {}},
        {"program not newer, manual", 4, 2, false, true, true, true, false, 10, {"balloon " + latest}},
        {"program not newer, manual, no tray", 4, 2, false, true, false, true, false, 10, {"box " + latest}},
        {"program failed, manual", 4, 0, false, true, true, true, true, 10, {"balloon Errors in updating."}},
        {"program failed, automatic", 4, 0, false, false, true, true, true, 10, {}},
        {"bulletin",
         7,
         1,
         false,
         false,
         true,
         true,
         false,
         10,
         {"bulletin 2 http://127.0.0.1/b.htm 300,200"}},
        {"info bar", 9, 1, false, false, true, true, false, 10, {"info 2 http://127.0.0.1/b.htm"}},
        {"manual package failed",
         10,
         0,
         false,
         false,
         true,
         true,
         false,
         10,
         {"clear suffix", "box Errors in updating."}},
        {"manual package installed", 10, 1, false, false, true, true, false, 10, {"load tree"}},
        {"manual package current", 10, 2, false, false, true, true, false, 10, {"load tree"}},
        {"other job", 5, 1, false, false, true, true, false, 10, {}},
    };
    for (const NotifyCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeNotifyHost host;
        host.tray = c.tray;
        host.autoUpdate = c.autoUpdate;
        host.newer = c.newer;
        host.nodes = c.nodes;
        TUpdateResults results(host);
        results.ManualDataUpdate = results.DataUpdateRunning = c.manualData;
        results.ManualProgramUpdate = results.ProgramUpdateRunning = c.manualProgram;
        TUpdateFileRec rec;
        rec.Ver = c.job == 7 ? "300,200" : "2026121401";
        rec.Url = "http://127.0.0.1/b.htm";
        rec.Mode = 2;
        results.ThreadNotify(c.job, rec, c.status);
        EXPECT_EQ(host.calls, c.calls);
        if (c.job == 2) {
            EXPECT_FALSE(results.DataUpdateRunning);
        }
        if (c.job == 4) {
            EXPECT_FALSE(results.ProgramUpdateRunning);
        }
        EXPECT_EQ(results.ManualDataUpdate, c.manualData);
        EXPECT_EQ(results.ManualProgramUpdate, c.manualProgram);
    }
}

TEST(ThreadNotifyTest, AResultBoxIsTheOnlyBoxWhileTheTimerTicksUnderIt)
{
    struct Case {
        const char *name;
        std::uint8_t job, status;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"data installed", 2, 1, {"load tree", "box Data have been updated to 2026121401.", "trim 2"}},
        {"data current", 2, 2, {"box You already have the latest data.", "trim 2"}},
        {"data failed", 2, 0, {"box Errors in updating.", "trim 2"}},
        {"newer program", 4, 1, {"upgrade asking"}},
        {"program failed", 4, 0, {"box Errors in updating."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeNotifyHost host;
        host.tray = false;
        host.newer = true;
        TUpdateResults results(host);
        results.ManualDataUpdate = results.DataUpdateRunning = true;
        results.ManualProgramUpdate = results.ProgramUpdateRunning = true;
        if (c.job == 2)
            results.ProgramUpdateRunning = false;
        else
            results.DataUpdateRunning = false;
        // The job has left the manager's list by the time the timer ticks inside the box.
        host.whileShown = [&results] { results.CheckEndedJobs({}); };
        TUpdateFileRec rec;
        rec.Ver = "2026121401";
        results.ThreadNotify(c.job, rec, c.status);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_FALSE(results.DataUpdateRunning || results.ProgramUpdateRunning);
    }
}

TEST(ThreadNotifyTest, ManualCommandsSaveTheTreeAndStartForcedJobs)
{
    SetUpdateServersForTesting({EncipherServerBase("http://127.0.0.1:1/")});
    FakeNotifyHost host;
    TUpdateResults results(host);
    results.nUpdateDataClick();
    results.nUpdateBinClick();
    SetUpdateServersForTesting({});
    EXPECT_EQ(host.calls, (std::vector<std::string> {"save tree", "checked now", "job 2 forced", "save tree",
                                                     "job 4 forced"}));
    EXPECT_TRUE(results.ManualDataUpdate && results.DataUpdateRunning);
    EXPECT_TRUE(results.ManualProgramUpdate && results.ProgramUpdateRunning);
}

TEST(ThreadNotifyTest, AManualCommandWithoutUpdateServersSaysSo)
{
    SetUpdateServersForTesting({EncipherServerBase(""), EncipherServerBase("")});
    FakeNotifyHost host;
    TUpdateResults results(host);
    results.nUpdateDataClick();
    results.nUpdateBinClick();
    SetUpdateServersForTesting({});
    EXPECT_EQ(host.calls, (std::vector<std::string> {std::string("box ") + kNoUpdateServerText,
                                                     std::string("box ") + kNoUpdateServerText}));
    EXPECT_FALSE(results.ManualDataUpdate || results.ManualProgramUpdate);
}

} // namespace
