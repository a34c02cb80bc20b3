#include "foundation/app_paths.h"
#include "foundation/threads_manager.h"
#include "mainwindow/thread_notify.h"
#include "mainwindow/upgrade.h"
#include "platform/ini/ini_file.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/http_test_server.h"
#include "update/update_md5.h"
#include "update/update_servers.h"
#include "update/update_thread.h"

#include "mainwindow/tests/test_files.h"
#include "mainwindow/tests/zip_maker.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ferlio;
using namespace ferlio::testing;
using ferlio::test::HttpTestServer;

// Records what the main window is asked to do; the program check is the real one.
class RecordingHost : public TThreadNotifyHost {
public:
    void LoadTree() override { calls.push_back("load tree"); }
    int TreeNodeCount() override { return 10; }
    void ClearUpdateSuffix() override { calls.push_back("clear suffix"); }
    void SaveTree() override {}
    bool TrayIconVisible() override { return true; }
    void ShowTrayBalloon(const std::string &text) override { calls.push_back(text); }
    void ShowInfo(const std::string &text) override { calls.push_back("box " + text); }
    void ShowBulletin(int mode, const std::string &url, const std::string &size) override
    {
        calls.push_back("bulletin " + std::to_string(mode) + " " + size + " " + url.substr(0, url.find('?')));
    }
    void SetInfoItems(const std::string &items, int count) override
    {
        calls.push_back("info " + std::to_string(count) + " " + items);
    }
    bool AutoUpdate() override { return true; }
    bool IsNewerProgramReady() override { return ferlio::IsNewerProgramReady(); }
    void StartUpgrade(bool) override { calls.push_back("upgrade"); }
    void ShowUpgradeLabel() override { calls.push_back("upgrade label"); }
    void SetTrimCountdown(int) override {}
    void UpdateCheckedNow() override {}
    void StartUpdate(std::uint8_t job, bool force) override { ThreadsManager().StartUpdate(job, force); }

    std::vector<std::string> calls;
};

std::string section(const std::string &name, const std::string &ver, const std::string &url,
                    const std::string &md5)
{
    return "[" + name + "]\r\nVer=" + ver + "\r\nUrl=" + url + "\r\nMD5=" + md5 + "\r\n";
}

class UpdateResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root);
        SetCurLanguage("eng");
        SetUpdateServersForTesting({EncipherServerBase(http.url("/"))});
        InstallUpdateJobFactory(ThreadsManager());
        ThreadsManager().SetCallback(
            [](void *user, TJobThread *, std::uint8_t id, TUpdateFileRec &rec, std::uint8_t status) {
                static_cast<UpdateResultsTest *>(user)->results.ThreadNotify(id, rec, status);
            },
            this);
        putFile(root + "Data/eng/treesys.dat", "old tree");
        platform::IniFile(GetUserIniFile()).writeString("Update", "data_eng", "2026010101");
    }

    void TearDown() override
    {
        ThreadsManager().StopAll();
        waitForJobs();
        ThreadsManager().SetCallback(nullptr, nullptr);
        SetUpdateServersForTesting({});
    }

    void waitForJobs()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return ThreadsManager().Jobs().empty(); }, 60000));
        QCoreApplication::processEvents();
    }

    std::vector<std::uint8_t> runningJobs() const
    {
        std::vector<std::uint8_t> ids;
        for (TJobThread *job : ThreadsManager().Jobs())
            ids.push_back(job->JobId);
        return ids;
    }

    std::string installedData() const
    {
        return platform::IniFile(GetUserIniFile()).readString("Update", "data_eng");
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    HttpTestServer http;
    RecordingHost host;
    TUpdateResults results {host};
};

TEST_F(UpdateResultsTest, AFullCheckReportsDataProgramBulletinAndInfoBar)
{
    const std::string dataZip = makeZip({{"Data/eng/treesys.dat", "new tree", 0644}});
    const std::string binZip =
        makeZip({{"Ferlio", "#!/bin/sh\n# FERLIO-VERSION-" + std::string("STAMP:99.0.0.0\n"), 0755}});
    http.on("/eng/data.zip", HttpTestServer::file(dataZip, "application/zip"));
    http.on("/eng/bin.zip", HttpTestServer::file(binZip, "application/zip"));
    http.on("/eng/",
            HttpTestServer::file(section("Data", "2026121501", "data.zip", StrMD5(dataZip)) +
                                     section("bin", "99", "bin.zip", StrMD5(binZip)) +
                                     "[Info]\r\nUrl=news.htm\r\nVer=99999.0.0.0\r\nMode=3\r\n"
                                     "Size=400x300\r\n[ad]\r\ncount=1\r\n1=http://127.0.0.1/ad.htm\r\n",
                                 "text/plain"));
    ThreadsManager().StartUpdate(1, false);
    waitForJobs();
    EXPECT_EQ(host.calls,
              (std::vector<std::string> {"load tree", "Data have been updated to 2026121501.", "upgrade",
                                         "bulletin 3 400x300 " + http.url("/eng/news.htm"),
                                         "info 1 Uhttp://127.0.0.1/ad.htm\t"}));
    EXPECT_EQ(fileText(root + "Data/eng/treesys.dat"), "new tree");
    EXPECT_EQ(installedData(), "2026121501");
    EXPECT_TRUE(IsNewerProgramReady());
    EXPECT_EQ(modeOf(DownloadedProgramFile()) & 0100, 0100u);
}

TEST_F(UpdateResultsTest, ABrokenPackageEndsInAFailureMessageAndLeavesTheDataAlone)
{
    const std::string good = makeZip(
        {{"Data/eng/treesys.dat", "new tree", 0644}, {"Data/eng/data.dat", std::string(200000, 'c'), 0644}});
    const std::string cut = good.substr(0, good.size() / 2);
    const std::string slip =
        makeZip({{"Data/eng/treesys.dat", "new tree", 0644}, {"../../evil.txt", "evil", 0644}});
    const struct {
        const char *name;
        HttpTestServer::Handler handler;
        std::string md5;
    } cases[] = {
        {"bad MD5", HttpTestServer::file(good, "application/zip"), StrMD5(good + "x")},
        {"truncated zip", HttpTestServer::file(cut, "application/zip"), StrMD5(cut)},
        {"zip slip", HttpTestServer::file(slip, "application/zip"), StrMD5(slip)},
        {"stalled server", HttpTestServer::stalled(good, 1000), StrMD5(good)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root + "temp");
        http.on("/eng/data.zip", c.handler);
        http.on("/eng/", HttpTestServer::file(section("Data", "2026121501", "data.zip", c.md5) + "[bin]\r\n",
                                              "text/plain"));
        host.calls.clear();
        results.nUpdateDataClick();
        EXPECT_TRUE(results.DataUpdateRunning);
        waitForJobs();
        EXPECT_EQ(host.calls, std::vector<std::string> {"Errors in updating."});
        EXPECT_FALSE(results.DataUpdateRunning);
        EXPECT_EQ(fileText(root + "Data/eng/treesys.dat"), "old tree");
        EXPECT_FALSE(std::filesystem::exists(root + "Data/eng/data.dat"));
        EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/../evil.txt"));
        EXPECT_EQ(installedData(), "2026010101");
    }
}

TEST_F(UpdateResultsTest, CurrentDataIsToldOnlyWhenTheUserAsked)
{
    // The installed version's package is still at hand: a forced check installs it from there.
    const std::string dataZip = makeZip({{"Data/eng/treesys.dat", "old tree", 0644}});
    putFile(root + "temp/data_eng.zip", dataZip);
    http.on("/eng/",
            HttpTestServer::file(section("Data", "2026010101", "data.zip", StrMD5(dataZip)) + "[bin]\r\n",
                                 "text/plain"));
    ThreadsManager().StartUpdate(2, false);
    waitForJobs();
    EXPECT_EQ(host.calls, std::vector<std::string> {});
    results.nUpdateDataClick();
    waitForJobs();
    EXPECT_EQ(host.calls, std::vector<std::string> {"You already have the latest data."});
    EXPECT_EQ(http.requestCount("/eng/data.zip"), 0);
}

TEST_F(UpdateResultsTest, AManualUpdateThatNoServerAnsweredFails)
{
    SetUpdateServersForTesting(
        {EncipherServerBase("http://127.0.0.1:1/"), EncipherServerBase(http.url("/none/"))});
    results.nUpdateDataClick();
    results.CheckEndedJobs(runningJobs());
    EXPECT_TRUE(results.DataUpdateRunning);
    waitForJobs();
    results.CheckEndedJobs(runningJobs());
    EXPECT_EQ(host.calls, std::vector<std::string> {"Errors in updating."});
    EXPECT_FALSE(results.DataUpdateRunning);
}

} // namespace
