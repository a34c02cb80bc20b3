#pragma once

// What the tests read or set inside the main window where nothing it shows or does tells it: the
// channel bound to a number button (its hint shows only while the pointer rests on it), the ids of
// the hotkeys it holds, whether the talking clock speaks, the update results' running flags and the
// main timer's state.

#include "mainwindow/main_timer.h"
#include "mainwindow/main_window.h"
#include "mainwindow/thread_notify.h"

#include <QString>

#include <array>

namespace ferlio {

struct TfrmMainTestAccess {
    // The channel id bound to number button index (0..9); 0: none.
    static int channelOf(const TfrmMain &main, int index) { return main.lblNum.at(index).tag; }
    static QString channelNameOf(const TfrmMain &main, int index) { return main.lblNum.at(index).hint; }
    // Per hotkey entry, the id of its registration with the X server; 0: not held.
    static const std::array<int, kHotkeyCount> &hotkeyIds(const TfrmMain &main) { return main.hotkeyIds_; }
    static bool talkingClockRunning(const TfrmMain &main) { return main.talkingClock_ != nullptr; }
    static TUpdateResults &updateResults(TfrmMain &main) { return *main.updateResults_; }
    static TMainTimer &mainTimer(TfrmMain &main) { return *main.timer_; }
};

} // namespace ferlio
