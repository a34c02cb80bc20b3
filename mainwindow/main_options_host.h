#pragma once

// What the options dialog asks of the main window: the running values of the main and video
// windows, handing the dialog's values back, and the talking clock's sounds.

#include "mainwindow/main_window.h"
#include "mainwindow/options_host.h"
#include "video/ferlio_video.h"

namespace ferlio {

class MainOptionsHost : public TOptionsHost {
public:
    explicit MainOptionsHost(TfrmMain &main) : m_(main) {}

    MainSettings RunningOptions() override
    {
        MainSettings s = m_.Settings();
        s.EnableSound = m_.Playback().SoundEnabled();
        return s;
    }

    void ApplyOptions(const MainSettings &o) override
    {
        MainSettings &s = m_.Settings();
        s.Hotkeys = o.Hotkeys; // before re-registering, so an edited hotkey is grabbed at once
        m_.SetEnabledHotkeys(o.EnabledHotkeys);
        s.ShowHint = o.ShowHint;
        s.EnableSound = o.EnableSound;
        m_.Playback().SetSoundEnabled(o.EnableSound);
        s.VideoFormVisible = o.VideoFormVisible;
        m_.SetTrayIconVisible(o.TrayIconVisible);
        m_.SetEnabledAnimate(o.EnabledAnimate);
        s.TrayIconVisible = o.TrayIconVisible;
        s.EnabledAnimate = o.EnabledAnimate;
        s.TrayClickTree = o.TrayClickTree;
        s.AutoUpdate = o.AutoUpdate;
        s.Reconnection = o.Reconnection; // the video window reads it from here
        s.AutoPlay = o.AutoPlay;
        s.AutoHide = o.AutoHide;
        s.TimingShutDown = o.TimingShutDown;
        s.ShutDownTime = o.ShutDownTime;
        s.TimingPlay = o.TimingPlay;
        s.TimingPlayTime = o.TimingPlayTime;
        s.TimingRecord = o.TimingRecord;
        s.TimingRecordStartTime = o.TimingRecordStartTime;
        s.TimingRecordEndTime = o.TimingRecordEndTime;
        s.AutoTalkClock = o.AutoTalkClock;
        s.TalkClockInterval = o.TalkClockInterval;
        s.MuteTalkClock = o.MuteTalkClock;
        s.CloseToTray = o.CloseToTray;
    }

    bool TalkingClockSoundsReady() override { return m_.TalkingClockSoundsReady(); }

private:
    TfrmMain &m_;
};

} // namespace ferlio
