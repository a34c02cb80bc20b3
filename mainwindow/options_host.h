#pragma once

// What the options dialog asks of the running program. The main window implements it; tests fake
// it. Main thread.

#include "mainwindow/main_settings.h"

namespace ferlio {

class TOptionsHost {
public:
    virtual ~TOptionsHost() = default;

    // The running values: the main window's settings, with the video window's prompt sounds
    // (EnableSound) and the application's hint switch (ShowHint) as they stand now.
    virtual MainSettings RunningOptions() = 0;
    // Hands the dialog's values to the running objects: the hotkey table first, then
    // SetEnabledHotkeys (which registers the edited table at once), ShowHint, EnableSound,
    // VideoFormVisible, SetTrayIconVisible, SetEnabledAnimate, TrayClickTree, AutoUpdate,
    // Reconnection, AutoPlay, AutoHide, the timed shut-down, play and record
    // values, AutoTalkClock, TalkClockInterval, MuteTalkClock and CloseToTray. Other fields are
    // not the dialog's and are ignored.
    virtual void ApplyOptions(const MainSettings &options) = 0;
    // TfrmMain.TalkingClockSoundsReady: starts the sound download when the sounds are missing.
    virtual bool TalkingClockSoundsReady() = 0;
};

} // namespace ferlio
