/*
 * Drives TMainTimer tick by tick with a clock that the test moves by hand and a fake host that
 * logs what the timer asks for as strings. A typical test fills the settings or the plan list,
 * calls start() to build a timer at a chosen moment, runs ticks() and compares the log. Settings,
 * host, clock and plans belong to the fixture and outlive a single timer, so a test that calls
 * start() in a loop gets fresh timer state but has to empty the log, and where needed the plan
 * list, itself. take() hands over the log and empties it, while count() leaves it as it is.
 */
#include "foundation/app_paths.h"
#include "mainwindow/main_timer.h"

#include "mainwindow/tests/fake_timer_host.h"
#include "mainwindow/tests/test_files.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace ferlio;

// A Monday.
DateTime at(int day, int hour, int minute, int second = 0)
{
    // Days count from that Monday, so day 2 is Wednesday, 5 is Saturday and -1 is the Sunday
    // before. The plan cases depend on this to hit a given weekday.
    return platform::encodeDateTime({2026, 12, 14 + day, hour, minute, second, 0});
}

DateTime timeOfDay(int hour, int minute, int second = 0)
{
    // 1899-12-30 is day zero of this date format, which leaves only the fraction of a day: 09:00
    // is 0.375. Weekly plan times add a weekday number to it, 0 for Monday up to 6 for Sunday.
    return platform::encodeDateTime({1899, 12, 30, hour, minute, second, 0});
}

// Holds all that a timer is built on. The timer sees later changes to settings, plans and clock,
// so tests may alter them between ticks.
class MainTimerTest : public ::testing::Test {
protected:
    MainTimerTest()
    {
        ferlio::SetAppPathForTesting(dir.path().toStdString() + "/");
        // With this off and firstCheck false, update calls stay out of the logs of tests that
        // compare them exactly.
        settings.AutoUpdate = false;
    }

    // The timer is made at start, which arms the first update check.
    TMainTimer &start(DateTime now)
    {
        // The clock has to be right before the timer is built, because the update check counts
        // from this moment.
        clock.Set(now);
        timer =
            std::make_unique<TMainTimer>(settings, host, clock, [this]() -> TPlanList & { return plans; });
        // Overrides what the constructor armed, so the first check runs only in tests that set
        // firstCheck beforehand.
        timer->State.FirstCheckPending = firstCheck;
        return *timer;
    }

    // Ticks every second for count seconds, the first tick at the clock's time.
    void ticks(int count)
    {
        // The clock moves after the tick, so it ends one second past the last one. From 07:59:55,
        // ticks(10) covers 07:59:55 to 08:00:04 and leaves 08:00:05.
        for (int i = 0; i < count; ++i) {
            timer->Tick();
            clock.AdvanceSeconds(1);
        }
    }

    int count(const std::string &call) const
    {
        return static_cast<int>(std::count(host.calls.begin(), host.calls.end(), call));
    }

    // The list takes ownership; the returned reference lets a test watch or change the item until
    // the list drops it. Channel 1001 and volume 80 are fixed because the expected logs name them.
    TPlanItem &addPlan(std::uint8_t timeType, DateTime start, DateTime end, std::uint8_t action = paPlay)
    {
        auto item = std::make_unique<TPlanItem>();
        item->TimeType = timeType;
        item->Start = start;
        item->End = end;
        item->Action = action;
        item->ChannelID = 1001;
        item->Volume = 80;
        return *plans.Add(std::move(item));
    }

    // Order matters here: plans builds its path from dir, and timer comes after the objects it
    // works on, so it is destroyed before them.
    QTemporaryDir dir;
    MainSettings settings;
    test::FakeTimerHost host;
    TManualClock clock;
    TPlanList plans {dir.path().toStdString() + "/plan.dat"};
    std::unique_ptr<TMainTimer> timer;
    bool firstCheck = false;
};

// Two times match when they lie less than two seconds apart, whatever their dates. 07:59:58 plus a
// millisecond is 1.999 s from 08:00 and matches; exactly 07:59:58 does not. The distance also
// wraps: 00:00:00.5 is 1.5 s from 23:59:59. The last case uses a date before day zero.
TEST(ProgramClockTest, TimesOfDayMatchWithinTwoSecondsAlsoAcrossMidnight)
{
    struct Case {
        DateTime a, b;
        bool same;
    } cases[] = {
        {at(0, 8, 0, 0), timeOfDay(8, 0, 0), true},
        {at(3, 8, 0, 1), timeOfDay(8, 0, 0), true},
        {at(0, 7, 59, 58) + 0.001 / 86400, timeOfDay(8, 0, 0), true},
        {at(0, 8, 0, 2), timeOfDay(8, 0, 0), false},
        {at(0, 7, 59, 58), timeOfDay(8, 0, 0), false},
        {at(0, 23, 59, 59), timeOfDay(0, 0, 0), true},
        {at(0, 0, 0, 0) + 0.5 / 86400, timeOfDay(23, 59, 59), true},
        {at(0, 0, 0, 3), timeOfDay(23, 59, 59), false},
        {platform::encodeDateTime({1899, 12, 29, 8, 0, 0, 0}), timeOfDay(8, 0, 1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b);
        // Checked both ways round, since the distance must not depend on which argument is the
        // later one.
        EXPECT_EQ(IsSameTimeOfDay(c.a, c.b), c.same);
        EXPECT_EQ(IsSameTimeOfDay(c.b, c.a), c.same);
    }
}

// Everything falls due at 09:00 and must run in one tick. The first "play" comes from AutoPlay and
// the second from the timed play. "stop record" opens the start of the plan task and has nothing
// to do with the timed recording, which ends at 10:00. The shut-down request does not cut the tick
// short.
TEST_F(MainTimerTest, OneTickRunsEveryStepInItsFixedOrder)
{
    settings.AutoPlay = true;
    settings.TimingShutDown = true;
    settings.ShutDownTime = timeOfDay(9, 0);
    settings.TimingPlay = true;
    settings.TimingPlayTime = timeOfDay(9, 0);
    settings.TimingRecord = true;
    settings.TimingRecordStartTime = timeOfDay(9, 0);
    settings.TimingRecordEndTime = timeOfDay(10, 0);
    settings.AutoTalkClock = true;
    addPlan(ttDaily, timeOfDay(9, 0), timeOfDay(9, 30));
    firstCheck = true;
    // Built long before 09:00, so that the first update check, due two seconds after start, is
    // overdue when the clock jumps.
    start(at(0, 9, 0) - kUpdateInterval - 2 * kOneSecond);
    clock.Set(at(0, 9, 0));
    timer->Tick();
    EXPECT_EQ(host.take(), (std::vector<std::string> {"clock 09:00", "play", "shut down", "play", "record ''",
                                                      "say time", "stop record", "volume 80", "channel 1001",
                                                      "save tree", "update 1"}));
}

TEST_F(MainTimerTest, ClockShowsOnlyWhileTheMainWindowIsShown)
{
    // The two visible ticks fall on 07:05:59 and 07:06:00, either side of a minute change. The
    // third, with the window hidden, must log nothing.
    start(at(0, 7, 5, 59));
    ticks(2);
    host.shown = false;
    ticks(1);
    EXPECT_EQ(host.take(), (std::vector<std::string> {"clock 07:05", "clock 07:06"}));
}

TEST_F(MainTimerTest, AutoPlayPlaysOnceAlsoWhenTurnedOnLater)
{
    start(at(0, 7, 0));
    ticks(3);
    EXPECT_EQ(count("play"), 0);
    settings.AutoPlay = true;
    ticks(5);
    EXPECT_EQ(count("play"), 1);
}

// A tick every second meets the two-second tolerance three times, at 07:59:59, 08:00:00 and
// 08:00:01, yet only one play may follow. The next day's match has to play again.
TEST_F(MainTimerTest, TimedPlayPlaysOncePerDayThoughTheTimeMatchesOnSeveralTicks)
{
    settings.TimingPlay = true;
    settings.TimingPlayTime = timeOfDay(8, 0);
    start(at(0, 7, 59, 55));
    ticks(10);
    EXPECT_EQ(count("play"), 1);
    clock.Set(at(1, 7, 59, 56));
    ticks(10);
    EXPECT_EQ(count("play"), 2);
}

TEST_F(MainTimerTest, TimedPlayJustBeforeMidnightIsNotMissed)
{
    settings.TimingPlay = true;
    settings.TimingPlayTime = timeOfDay(23, 59, 59);
    start(at(0, 23, 59, 40));
    // These ticks end at 23:59:54, too early to match. The next ten match at 23:59:58, 23:59:59
    // and 00:00:00; the last lies on a new date and still must not play a second time.
    ticks(15);
    EXPECT_EQ(count("play"), 0);
    ticks(10);
    EXPECT_EQ(count("play"), 1);
}

TEST_F(MainTimerTest, TimedRecordingStartsAndStopsTheRecorderOnce)
{
    settings.TimingRecord = true;
    settings.TimingRecordStartTime = timeOfDay(8, 0);
    settings.TimingRecordEndTime = timeOfDay(8, 30);
    // A hidden window keeps the clock captions out of the log, so the whole log can be compared.
    host.shown = false;
    start(at(0, 7, 59, 50));
    ticks(20);
    EXPECT_EQ(host.take(), std::vector<std::string> {"record ''"});
    // The flag must outlast the start ticks, up to the end time at 08:30.
    EXPECT_TRUE(timer->State.IsRecordingByTimer);
    clock.Set(at(0, 8, 29, 50));
    ticks(20);
    EXPECT_EQ(host.take(), std::vector<std::string> {"stop record"});
    EXPECT_FALSE(timer->State.IsRecordingByTimer);
}

TEST_F(MainTimerTest, ACancelledShutDownIsNotShownAgainWhileTheTimeStillMatches)
{
    settings.TimingShutDown = true;
    settings.ShutDownTime = timeOfDay(23, 0);
    host.shown = false;
    start(at(0, 22, 59, 59));
    // At 22:59:59 the time is one second short of 23:00 and already matches.
    ticks(1);
    ASSERT_EQ(host.take(), std::vector<std::string> {"shut down"});
    timer->ShutDownCancelled();
    // The ticks at 23:00:00 and 23:00:01 still match, so without a memory of the cancelled request
    // the dialog would come straight back. That memory must not last into the next day.
    ticks(10);
    EXPECT_EQ(count("shut down"), 0);
    clock.Set(at(1, 22, 59, 59));
    ticks(1);
    EXPECT_EQ(count("shut down"), 1);
}

// An interval of 30 speaks at 08:00, 08:30 and 09:00; 15 adds 08:15 and 08:45. Zero and negative
// intervals give the same two announcements as 60.
TEST_F(MainTimerTest, TalkingClockSpeaksAtEachIntervalWithAPauseOfFifteenMinutes)
{
    struct Case {
        int interval;
        int expected; // announcements between 07:58 and 09:02
    } cases[] = {{60, 2}, {30, 3}, {15, 5}, {0, 2}, {-5, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        settings.AutoTalkClock = true;
        settings.TalkClockInterval = c.interval;
        host.shown = false;
        // A new timer for each case, because the clock goes back to 07:58 and the pause after the
        // last announcement must not carry over.
        start(at(0, 7, 58));
        host.calls.clear();
        ticks(64 * 60);
        EXPECT_EQ(count("say time"), c.expected);
    }
}

// Ticks at 06:00:00 and 06:00:01 do nothing; the one at 06:00:02 checks, even with AutoUpdate off.
// The tree is saved before the update starts. The clock then jumps to 18:00:03, just over twelve
// hours after that check, where only AutoUpdate brings another.
TEST_F(MainTimerTest, FirstUpdateCheckTwoSecondsAfterStartThenEveryHalfDayOnlyWithAutoUpdate)
{
    host.shown = false;
    for (bool autoUpdate : {false, true}) {
        SCOPED_TRACE(autoUpdate);
        settings.AutoUpdate = autoUpdate;
        firstCheck = true;
        start(at(0, 6, 0));
        ticks(2);
        EXPECT_EQ(host.take(), std::vector<std::string> {});
        ticks(1);
        EXPECT_EQ(host.take(), (std::vector<std::string> {"save tree", "update 1"}));
        clock.AdvanceSeconds(12 * 3600);
        ticks(2);
        EXPECT_EQ(count("update 1"), autoUpdate ? 1 : 0);
        host.calls.clear();
    }
}

// start and end are read by timeType: full dates for a one-time task, times of day for a daily
// one, weekday plus time for a weekly one. calls is the complete log expected after tickCount
// ticks.
struct PlanCase {
    const char *name;
    std::uint8_t timeType;
    DateTime start, end;
    DateTime firstTick;
    int tickCount;
    std::vector<std::string> calls;
};

TEST_F(MainTimerTest, PlanTasksStartAndStopByTheirKind)
{
    const std::vector<std::string> startPlay = {"stop record", "volume 80", "channel 1001"};
    const std::vector<std::string> stopPlay = {"stop by user"};
    auto both = [&] {
        std::vector<std::string> v = startPlay;
        v.insert(v.end(), stopPlay.begin(), stopPlay.end());
        return v;
    }();
    // A missed start is made up while enough time remains: at 08:05 the task still starts, at
    // 08:09:11 only 49 s are left and it does not. A weekly task has a range of days and,
    // separately, a time window within each day. The days may wrap, so 5 to 0 covers Sunday but
    // not Tuesday. The window may not: 22:00 to 06:00 never runs, daily or weekly.
    const PlanCase cases[] = {
        {"once", ttOnce, at(0, 8, 0), at(0, 8, 10), at(0, 7, 59, 58), 11 * 60, both},
        {"once, start missed while not running", ttOnce, at(0, 8, 0), at(0, 8, 10), at(0, 8, 5), 60,
         startPlay},
        {"once, less than 50 s left", ttOnce, at(0, 8, 0), at(0, 8, 10), at(0, 8, 9, 11), 60, {}},
        {"once, yesterday", ttOnce, at(-1, 8, 0), at(-1, 8, 10), at(0, 8, 0), 60, {}},
        {"daily", ttDaily, timeOfDay(8, 0), timeOfDay(8, 1, 30), at(2, 7, 59, 59), 120, both},
        {"daily, start missed", ttDaily, timeOfDay(8, 0), timeOfDay(9, 0), at(2, 8, 30), 2, startPlay},
        {"daily, end before start", ttDaily, timeOfDay(22, 0), timeOfDay(6, 0), at(0, 22, 0), 120, {}},
        {"weekly Mon-Fri on a Wednesday", ttWeekly, 0 + timeOfDay(8, 0), 4 + timeOfDay(8, 2),
         at(2, 7, 59, 59), 180, both},
        {"weekly Mon-Fri on a Saturday",
         ttWeekly,
         0 + timeOfDay(8, 0),
         4 + timeOfDay(8, 2),
         at(5, 7, 59, 59),
         180,
         {}},
        {"weekly Sat-Mon on a Sunday", ttWeekly, 5 + timeOfDay(8, 0), 0 + timeOfDay(8, 2), at(6, 7, 59, 59),
         180, both},
        {"weekly Sat-Mon on a Tuesday",
         ttWeekly,
         5 + timeOfDay(8, 0),
         0 + timeOfDay(8, 2),
         at(1, 7, 59, 59),
         180,
         {}},
        {"weekly Fri 22:00 to Mon 06:00 never",
         ttWeekly,
         4 + timeOfDay(22, 0),
         0 + timeOfDay(6, 0),
         at(4, 21, 59),
         600,
         {}},
    };
    host.shown = false;
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The list outlives the timer, so the item of the previous case would otherwise run along
        // with this one.
        plans.Clear();
        addPlan(c.timeType, c.start, c.end);
        start(c.firstTick);
        ticks(c.tickCount);
        EXPECT_EQ(host.take(), c.calls);
    }
}

TEST_F(MainTimerTest, AWeeklyTaskStopsWhenItsLastDayHasEnded)
{
    host.shown = false;
    TPlanItem &item = addPlan(ttWeekly, 0 + timeOfDay(23, 0), 1 + timeOfDay(23, 59, 59));
    start(at(1, 23, 58));
    ticks(2);
    EXPECT_TRUE(item.Running);
    // The time of day is now 00:00:01, which is earlier than the 23:59:59 end, so comparing times
    // alone would not end the task. It has to stop because Tuesday is over.
    clock.Set(at(2, 0, 0, 1));
    ticks(1);
    EXPECT_FALSE(item.Running);
    EXPECT_EQ(host.take().back(), "stop by user");
}

TEST_F(MainTimerTest, ARecordingTaskStopsItsRecordingEvenAfterItWasChangedToPlay)
{
    host.shown = false;
    TPlanItem &item = addPlan(ttDaily, timeOfDay(8, 0), timeOfDay(8, 5), paRecord);
    start(at(0, 8, 0));
    ticks(1);
    EXPECT_EQ(host.take(),
              (std::vector<std::string> {"stop record", "volume 80", "channel 1001", "record ''"}));
    // Changed while the task runs. Stopping must go by what was started, not by the current
    // Action, or the recording would go on.
    item.Action = paPlay;
    clock.Set(at(0, 8, 5, 1));
    ticks(1);
    EXPECT_EQ(host.take(), (std::vector<std::string> {"stop record", "stop by user"}));
}

// The leading U marks a page to navigate to and is cut from the address. Navigation alone reveals
// nothing; the bar waits for InfoPageLoaded().
TEST_F(MainTimerTest, InfoBarShowsTheNextItemAndRevealsOnlyALoadedPage)
{
    host.shown = false;
    start(at(0, 12, 0));
    timer->SetInfoItems("Uhttp://127.0.0.1/a.htm", 1);
    ticks(1);
    EXPECT_EQ(host.take(), std::vector<std::string> {"navigate http://127.0.0.1/a.htm"});
    timer->InfoPageLoaded();
    ticks(3);
    EXPECT_EQ(host.take(), std::vector<std::string> {"reveal"});
    ticks(2);
    EXPECT_EQ(host.take(), std::vector<std::string> {"trim"});
    // One entry already shown: nothing again.
    timer->State.InfoBarCountdown = 1;
    timer->InfoNavigateError();
    timer->InfoPageLoaded();
    ticks(20);
    EXPECT_EQ(host.take(), std::vector<std::string> {"trim"});
}

TEST_F(MainTimerTest, InfoBarPicturesComeFromTheCacheAndEveryEntryShowsOncePerRound)
{
    host.shown = false;
    ferlio::testing::putFile(GetCachePath() + "1", "jpeg");
    ferlio::testing::putFile(GetCachePath() + "3", "jpeg");
    start(at(0, 12, 0));
    timer->SetInfoItems("F\tUhttp://127.0.0.1/b.htm\tF", 3);
    // A fixed seed makes the order repeatable. The numbers are sorted before the comparison, so
    // the test asks only that one round of three shows each entry once.
    timer->Info.Seed(7);
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i) {
        // Lets the next tick move on to another entry without waiting out the display time. Cache
        // files are named by the entry's position, counted from 1, so entries 1 and 3 find their
        // pictures.
        timer->State.InfoBarCountdown = 1;
        ticks(1);
        shown.push_back(timer->Info.InfoCurrent);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(count("picture 1 reload"), 1);
    EXPECT_EQ(count("picture 3 reload"), 1);
    EXPECT_EQ(count("navigate http://127.0.0.1/b.htm"), 1);
}

} // namespace
