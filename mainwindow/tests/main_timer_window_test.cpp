// The main timer and the update results inside the real main window, offscreen: the clock, a plan
// task reaching the video window, the timed shut-down, the info bar, update results and the
// upgrade label.

#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "channels/radio_table.h"
#include "channels/radio_tree_view.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/lang_strings.h"
#include "foundation/shared_routines.h"
#include "mainwindow/bulletin_window.h"
#include "mainwindow/info_bar.h"
#include "mainwindow/main_timer.h"
#include "mainwindow/plan_list.h"
#include "mainwindow/shut_down.h"
#include "mainwindow/tests/app_folder_test.h"
#include "mainwindow/tests/main_window_access.h"
#include "mainwindow/tests/main_window_parts.h"
#include "mainwindow/tests/message_catcher.h"
#include "mainwindow/tests/test_files.h"
#include "mainwindow/thread_notify.h"
#include "mainwindow/upgrade.h"
#include "platform/ini/ini_file.h"
#include "platform/system/power.h"
#include "tests/support/stamped_program.h"
#include "update/update_servers.h"
#include "video/ferlio_video.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using testing::fileText;
using testing::putFile;

// One fixed Wednesday; these tests vary only the time of day.
DateTime at(int hour, int minute, int second = 0)
{
    return platform::encodeDateTime({2026, 12, 16, hour, minute, second, 0});
}

// Runs the real main window on a manual clock inside a temporary program folder. The plan list,
// power-off handler, update servers and language strings live outside the fixture, so they are put
// back after each test to keep one from affecting the next. Files the window reads at start, such
// as User.ini, must be written before start().
class MainTimerWindowTest : public testing::AppFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppFolderTest::SetUp());
        ResetPlanListForTesting();
        // Stands in for the real power-off, so that a test cannot switch the machine off. It
        // counts the requests and, with powerOffAccepted false, refuses them. The handler captures
        // the fixture and therefore has to be removed in TearDown().
        platform::setPowerOffHandler([this] {
            ++powerOffs;
            return powerOffAccepted;
        });
    }
    void TearDown() override
    {
        // The window is closed and destroyed first, while the plan list and the handler it may use
        // are still in place. A test may have closed it already or never made it.
        if (main_)
            main_->close();
        main_.reset();
        ResetPlanListForTesting();
        platform::setPowerOffHandler({});
        SetUpdateServersForTesting({});
        ResetLangStringsForTesting();
    }
    TfrmMain &start(DateTime now)
    {
        // Set before the window exists, since its timer takes its starting point from this clock.
        clock_.Set(now);
        MainWindowOptions options;
        // Tray icon, global hotkeys and update jobs reach outside the window. Without the tray,
        // news appears as message boxes, which a test can catch.
        options.useTray = false;
        options.useGlobalHotkeys = false;
        options.startUpdates = false;
        // The window gets a pointer, not a copy. clock_ is declared before main_ and so outlives
        // it.
        options.clock = &clock_;
        main_ = std::make_unique<TfrmMain>(options);
        main_->ShowAtStart();
        return *main_;
    }
    void tick(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i) {
            // Calls the timer's handler directly, so a test need not wait for real seconds. As in
            // the window's own run, the clock moves on after the tick.
            main_->tmrCheckTimer();
            clock_.AdvanceSeconds(1);
        }
    }

    TManualClock clock_;
    std::unique_ptr<TfrmMain> main_;
    int powerOffs = 0;
    bool powerOffAccepted = false;
};

TEST_F(MainTimerWindowTest, TheTickShowsTheClockAndRunsADailyPlanTask)
{
    // The data path contains the language, so the language has to be chosen before any file is put
    // there.
    SetCurLanguage("eng");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    TRadioTable table;
    // The channel must be in its table before the window starts, because the plan task names it
    // only by its id.
    SelectTableForId(table, 100001);
    ASSERT_TRUE(table.Open());
    ASSERT_TRUE(table.AppendRecord("100001\tNews\tGenre\tCountry\tState\tCity\tLang\t0\t0\t64K\t\t\t\t\t"
                                   "http://127.0.0.1:9/news.mp3"));
    table.Close();
    // The plan line carries the channel id, daily times stored on day zero, and 40 as the last
    // field, which is the volume checked below.
    putFile(app_ + "plan.dat", "100001\tNews\t1\t1899-12-30 08:00:00\t1899-12-30 08:30:00\t0\t40\r\n");
    TfrmMain &w = start(at(7, 59, 59));
    EXPECT_TRUE(testing::checkTimer(w).isActive());
    tick();
    EXPECT_EQ(testing::namedChild<TScrollLabel>(w, "slblClock").Caption(), "07:59");
    EXPECT_EQ(testing::namedChild<TDigitsPanel>(w, "dpClock").Value().trimmed(), "07:59");
    // At 07:59:59 the task must not have started. The two-second tolerance of the timed play does
    // not apply to plan tasks; the tick at 08:00:00 starts it.
    EXPECT_EQ(w.Playback().State().ChannelID, 0);
    tick();
    EXPECT_EQ(testing::namedChild<TDigitsPanel>(w, "dpClock").Value().trimmed(), "08:00");
    EXPECT_EQ(w.Playback().State().ChannelID, 100001);
    EXPECT_EQ(w.Playback().GetVolume(), 40);
    EXPECT_TRUE(GetPlanList().Items(0)->Running);
    // Exactly the end time: the task stops on that tick, not on the one after, and playback counts
    // as stopped by the user.
    clock_.Set(at(8, 30));
    tick();
    EXPECT_FALSE(GetPlanList().Items(0)->Running);
    EXPECT_TRUE(w.Playback().IsUserStopped());
}

// Follows a timed shut-down from the dialog to a refused power-off. By the time the refusal comes,
// the window is closed and its timer stopped, and both stay that way. The setting also stays on in
// User.ini, so the shut-down is not a one-time order.
TEST_F(MainTimerWindowTest, AConfirmedTimedShutDownThatThePowerOffRefusesLeavesTheProgramClosedDown)
{
    putFile(app_ + "User.ini", "[Options]\r\nTimingShutDown=1\r\nShutDownTime=23:00:00\r\n");
    TfrmMain &w = start(at(22, 59, 59));
    bool confirmed = false;
    // tick() does not return while the dialog is open, so the answer has to come from inside the
    // dialog's event loop. Each try that finds no visible dialog queues another 5 ms later. A
    // std::function is needed because the lambda passes itself on.
    std::function<void()> answer = [&] {
        if (auto *dialog = w.findChild<TfrmShutDown *>(); dialog && dialog->isVisible()) {
            confirmed = true;
            dialog->btnOk->click();
        } else {
            QTimer::singleShot(5, answer);
        }
    };
    // Queued before the tick, as nothing after tick() runs until the dialog has been answered.
    QTimer::singleShot(0, answer);
    // 22:59:59 already matches 23:00:00, so a single tick opens the dialog.
    tick();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(powerOffs, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(testing::checkTimer(w).isActive());
    EXPECT_EQ(platform::IniFile(app_ + "User.ini").readString("Options", "TimingShutDown"), "1");
}

TEST_F(MainTimerWindowTest, TheInfoBarShowsTheListFromTheUpdateCheck)
{
    TfrmMain &w = start(at(12, 0));
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    std::filesystem::create_directories(GetCachePath());
    // Saved under the entry's number, where the bar looks for it. Unlike in the tests with the
    // fake host, this has to be a real JPEG, because the bar loads it.
    ASSERT_TRUE(picture.save(QString::fromStdString(GetCachePath() + "1"), "JPEG"));
    TUpdateFileRec rec;
    rec.Mode = 1;
    // Url holds the whole list here, not one address. The tab ends the entry and is not part of
    // it, as CurrentEntry() shows below.
    rec.Url = "Fhttp://127.0.0.1/ad.htm\t";
    w.ThreadNotify(nullptr, 9, rec, 1);
    tick();
    const TInfoBar &bar = testing::namedChild<TInfoBar>(w, "pbInfoBar");
    EXPECT_FALSE(bar.Picture().isNull());
    EXPECT_TRUE(bar.isVisibleTo(&w));
    EXPECT_EQ(bar.CurrentEntry(), "Fhttp://127.0.0.1/ad.htm");
}

TEST_F(MainTimerWindowTest, NewChannelDataReloadsTheTreeAndKeepsTheUsersGroups)
{
    SetCurLanguage("eng");
    std::filesystem::create_directories(GetDataPath());
    ASSERT_TRUE(WriteSampleTree(GetDataPath()));
    TfrmMain &w = start(at(12, 0));
    // Reads the top-level rows afresh on each call, so the lists before and after the reload can
    // be compared.
    const auto captions = [&] {
        std::vector<std::string> list;
        QAbstractItemModel *model = w.PlayList().rtvRadio->model();
        for (int row = 0; row < model->rowCount(); ++row)
            list.push_back(model->index(row, 0).data().toString().toStdString());
        return list;
    };
    const std::vector<std::string> before = captions();
    // Makes sure the user's group is there to begin with; otherwise finding it after the reload
    // would prove nothing.
    ASSERT_NE(std::find(before.begin(), before.end(), "Mine"), before.end());
    // What a data package installs: the system tree and its group files.
    putFile(GetDataPath() + "treesys.dat", "2/-1/5/News=news.dat\r\n3/-1/6/Sport=sport.dat\r\n");
    putFile(GetDataPath() + "sport.dat", "3/-1/6/Sport\r\n\t0/-1/3/Gamma\r\n");
    TUpdateFileRec rec;
    rec.Ver = "2026121601";
    testing::MessageCatcher catcher;
    // The new files are already on disk at this point. The call makes the window read them again
    // and report the version from rec.Ver.
    w.ThreadNotify(nullptr, 2, rec, 1);
    const std::vector<std::string> after = captions();
    EXPECT_NE(std::find(after.begin(), after.end(), "Sport"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "Mine"), after.end());
    // Without a tray icon the news comes as a box.
    EXPECT_EQ(catcher.texts, std::vector<std::string> {"Data have been updated to 2026121601."});
}

// Changing the language also changes the data folder. Whatever is still only in memory must be
// written to the old folder first, or it would be lost or end up under the new language. The test
// leaves three such things unsaved: a new group, a played channel and the tree position.
TEST_F(MainTimerWindowTest, ALanguageSwitchSavesTheTreeAndPositionFirstAndFetchesDataForAnEmptyTree)
{
    SetCurLanguage("eng");
    std::filesystem::create_directories(GetDataPath());
    ASSERT_TRUE(WriteSampleTree(GetDataPath()));
    putFile(GetDataPath() + "treesys.dat", "2/-1/5/News=news.dat\r\n3/-1/-97/Recently Played=recent.dat\r\n");
    putFile(GetDataPath() + "recent.dat", "3/-1/-97/Recently Played\r\n\t0/-1/1/Alpha\r\n");
    TfrmMain &w = start(at(12, 0));
    TfrmPlayList &list = w.PlayList();
    ChannelNode *news = list.Tree().FindGroupByKey(5);
    ASSERT_NE(news, nullptr);
    // Groups are filled on demand, and children.at(1) would throw on a group that is not loaded
    // yet.
    list.Tree().EnsureGroupLoaded(news);
    ChannelNode *beta = news->children.at(1).get();
    list.rtvRadio->Select(beta);
    // Playing Beta puts it ahead of Alpha in the recent list, which the saved recent.dat has to
    // show.
    list.Commands().PlaySelected(beta, false);
    // Clears the current row, so that the new group is not added with Beta as the current node.
    list.rtvRadio->setCurrentIndex(QModelIndex());
    list.Commands().AddGroup("Added a minute ago");
    // One minute after the start, so that an update check counted from the switch can be told from
    // one counted from the start.
    clock_.Set(at(12, 1));

    w.ChooseLanguage("chs");
    EXPECT_EQ(CurLanguage(), "chs");
    const std::string eng = app_ + "Data/eng/";
    // Looked up by the fixed English path, because GetDataPath() now leads to the Chinese folder.
    EXPECT_NE(fileText(eng + "treeuser.dat").find("Added a minute ago"), std::string::npos);
    EXPECT_EQ(fileText(eng + "recent.dat"),
              "3/-1/-97/Recently Played\r\n\t0/-1/2/Beta\r\n\t0/-1/1/Alpha\r\n");
    platform::IniFile user(app_ + "User.ini");
    EXPECT_EQ(user.readString("Player", "RootNodeIndex"), "0");
    EXPECT_EQ(user.readString("Player", "SelectNodeIndex"), "2");
    // The Chinese folder holds no tree: the data job is forced, and the timer counts from now.
    EXPECT_LT(list.rtvRadio->Model().Count(), 2);
    EXPECT_DOUBLE_EQ(TfrmMainTestAccess::mainTimer(w).State.LastUpdateCheck, at(12, 1));
}

// The bulletin is a window of its own, so closing the main window has to take it along.
// frmBulletin must be null right after close(), with no event loop run in between.
TEST_F(MainTimerWindowTest, TheBulletinWindowClosesWithTheProgram)
{
    const std::string page = app_ + "bulletin.html";
    putFile(page, "<html><head><title>News</title></head><body><p>Version 2.</p></body></html>");
    TfrmMain &w = start(at(12, 0));
    TUpdateFileRec rec;
    rec.Mode = 2;
    rec.Url = page;
    rec.Ver = "200,100";
    w.ThreadNotify(nullptr, 7, rec, 1);
    ASSERT_FALSE(frmBulletin.isNull());
    // The page loads asynchronously, and the window may only be shown once it is in.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return frmBulletin->Phase() == TfrmBulletin::TFadePhase::Loaded; }, 20000));
    // Runs one fade step by hand instead of waiting for the timer; that step makes the bulletin
    // visible.
    frmBulletin->tmrFadeTimer();
    ASSERT_TRUE(frmBulletin->isVisible());
    w.close();
    EXPECT_TRUE(frmBulletin.isNull());
}

// Each command has to answer with its own message, and neither may leave an update marked as
// running, which would keep the menu item disabled.
TEST_F(MainTimerWindowTest, ManualUpdatesWithoutServersSaySo)
{
    SetUpdateServersForTesting({EncipherServerBase("")});
    TfrmMain &w = start(at(12, 0));
    testing::MessageCatcher catcher;
    w.Command(MainCommand::UpdateData).trigger();
    w.Command(MainCommand::UpdateProgram).trigger();
    EXPECT_EQ(catcher.texts, (std::vector<std::string> {kNoUpdateServerText, kNoUpdateServerText}));
    // No update runs: the menu offers it again.
    w.RebuildMainMenu();
    EXPECT_TRUE(testing::menuItem(w, "nUpdateData").isEnabled());
}

TEST_F(MainTimerWindowTest, ANewerProgramWithoutAutoUpdateShowsTheUpgradeLabel)
{
    putFile(app_ + "User.ini", "[Options]\r\nAutoUpdate=0\r\n");
    // The downloaded program must be in place before the notification. The record passed along is
    // left at its defaults, so the version in the label comes from the stamp in this file.
    putFile(DownloadedProgramFile(), ferlio::test::StampedProgram("99.1.0.0"), 0755);
    TfrmMain &w = start(at(12, 0));
    // The temporary record lives until the end of this statement, long enough for the call.
    w.ThreadNotify(nullptr, 4, *std::make_unique<TUpdateFileRec>(), 1);
    EXPECT_TRUE(testing::namedChild<QLabel>(w, "lblVersion").isVisibleTo(&w));
    EXPECT_EQ(testing::namedChild<QLabel>(w, "lblVersion").text().toStdString(), "Upgrade to 99.1.0.0");
    // Clicking the label offers the upgrade as information with Yes and No; No keeps the program
    // running.
    testing::MessageCatcher catcher(QMessageBox::No);
    QTest::mouseClick(&testing::namedChild<QLabel>(w, "lblVersion"), Qt::LeftButton);
    EXPECT_EQ(catcher.texts, std::vector<std::string> {"Upgrade to the newer version : 99.1.0.0"});
    EXPECT_EQ(catcher.titles, std::vector<std::string> {"Information"});
    EXPECT_EQ(catcher.icons, std::vector<QMessageBox::Icon> {QMessageBox::Information});
    EXPECT_EQ(catcher.buttons,
              std::vector<QMessageBox::StandardButtons> {QMessageBox::Yes | QMessageBox::No});
    EXPECT_TRUE(w.isVisible());
}

// Without sound files the command only reports the download and must not count as running. Once
// 0.wav is there, the same command starts the clock.
TEST_F(MainTimerWindowTest, TheTalkingClockCommandWaitsForItsSounds)
{
    TfrmMain &w = start(at(9, 0));
    {
        testing::MessageCatcher catcher;
        w.Command(MainCommand::TalkingClock).trigger();
        EXPECT_EQ(catcher.texts,
                  std::vector<std::string> {"Downloading the audio files, please try again later"});
    }
    EXPECT_FALSE(TfrmMainTestAccess::talkingClockRunning(w));
    putFile(app_ + "Sound/eng/0.wav", "");
    // With this set, playback is muted while the clock speaks. The sound has to come back when the
    // clock finishes, so the test checks the mute during the run and after it.
    w.Settings().MuteTalkClock = true;
    w.Command(MainCommand::TalkingClock).trigger();
    EXPECT_TRUE(TfrmMainTestAccess::talkingClockRunning(w));
    EXPECT_TRUE(w.Playback().GetMute());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TfrmMainTestAccess::talkingClockRunning(w); }, 20000));
    EXPECT_FALSE(w.Playback().GetMute());
}

} // namespace
} // namespace ferlio
