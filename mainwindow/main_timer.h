#pragma once

// TMainTimer: the work of one tick of the main window's 1000 ms timer tmrCheck, in its fixed
// order: clock display, automatic play, timed shut-down, timed play, timed recording, talking
// clock, the plan list's tasks, the update check, the info bar, the info-bar browser and the
// working-set trim. It reads the main window's settings, keeps the timer's own run-time state and
// acts through TMainTimerHost (the main and video windows). Now is read from the program clock
// once per tick. Main thread.

#include "mainwindow/info_rotation.h"
#include "mainwindow/main_settings.h"
#include "mainwindow/plan_list.h"
#include "mainwindow/program_clock.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ferlio {

// Ticks, counted down by the timer.
constexpr int kTimingPlayLockTicks = 10;
// A cancelled shut-down countdown is not shown again while the time still matches.
constexpr int kShutDownLockTicks = 10;
constexpr DateTime kPlanStopMargin = 50 * kOneSecond;
constexpr DateTime kTalkClockPause = 15 * kOneMinute;
constexpr DateTime kUpdateInterval = 0.5;
constexpr int kDefaultTalkClockInterval = 60;

class TMainTimerHost {
public:
    virtual ~TMainTimerHost() = default;

    // Whether the main window is shown (its Hide menu item is visible).
    virtual bool MainWindowShown() = 0;
    // slblClock and dpClock: "hh:nn".
    virtual void ShowClock(const std::string &text) = 0;
    // The video window: resume the current source; play a channel (no plan-list notice); stop.
    virtual void Play() = 0;
    virtual void PlayChannel(int channelId) = 0;
    virtual void StopPlay(bool byUser) = 0;
    // The video window's volume (0..100) and the volume slider.
    virtual void SetVolume(int volume) = 0;
    // TfrmMain.StartRecord ("" names the file after the channel) and StopRecord.
    virtual void StartRecord(const std::string &fileName) = 0;
    virtual void StopRecord() = 0;
    virtual void DoTimedShutDown() = 0;
    virtual void SayTime() = 0;
    // TfrmPlayList.SaveTree.
    virtual void SaveTree() = 0;
    virtual void StartUpdate(std::uint8_t jobId, bool force) = 0;
    // The info bar: a cached picture shown in the bar, a page loaded in the hidden browser.
    virtual void ShowInfoPicture(const std::string &file, bool reload) = 0;
    virtual void NavigateInfoBrowser(const std::string &location) = 0;
    // Moves the info-bar browser into view; false when it does not exist.
    virtual bool RevealInfoBrowser() = 0;
    virtual void TrimWorkingSet() = 0;
};

// The timer's own state, kept between ticks. The info-bar and trim countdowns live here alone: the
// video window and the commands set them too.
struct TMainTimerState {
    bool AutoPlayPending = true;
    int TimingPlayLock = 0;
    int ShutDownLock = 0;
    bool IsRecordingByTimer = false;
    DateTime TalkClockNextAllowed = 0;
    bool FirstCheckPending = true;
    DateTime LastUpdateCheck = 0;
    int InfoBarCountdown = 0;
    // -1 after a navigation error of the info-bar browser.
    int InfoBrowserCountdown = 0;
    int TrimCountdown = 0;
};

class TMainTimer {
public:
    using PlanListGetter = std::function<TPlanList &()>;

    // Arms the first update check two seconds after now. settings, host and clock must outlive the
    // timer.
    TMainTimer(const MainSettings &settings, TMainTimerHost &host, const TProgramClock &clock,
               PlanListGetter planList = GetPlanList);

    // tmrCheckTimer.
    void Tick();

    void CheckPlanTasks(DateTime now);
    void StartPlanTask(TPlanItem &item);
    void StopPlanTask(TPlanItem &item);
    static bool IsDayInTaskRange(const TPlanItem &item, DateTime date);

    // The info-bar list of job 9: the next tick shows an entry.
    void SetInfoItems(const std::string &items, int count);
    void ShowNextInfoItem();
    // Events of the info-bar browser: a page of the product's own sites has loaded; a navigation
    // failed.
    void InfoPageLoaded();
    void InfoNavigateError();
    // The timed shut-down dialog was cancelled.
    void ShutDownCancelled() { State.ShutDownLock = kShutDownLockTicks; }

    TMainTimerState State;
    TInfoRotation Info;

private:
    static bool countDown(int &ticks);

    const MainSettings &settings_;
    TMainTimerHost &host_;
    const TProgramClock &clock_;
    PlanListGetter planList_;
};

// "hh:nn" of a date-time.
std::string ClockText(DateTime now);

} // namespace ferlio
