#pragma once

// What the playback controller and the video window ask of the windows around them: the main window's
// displays (state, speed, station and elapsed-time labels, progress slide, skin play-state indicator, tray
// icon), its countdowns and options, and the playlist window's channel steps and music list. The main window
// implements it; tests use a fake. Every call is made in the main thread.

#include "foundation/play_indicator.h"
#include "video/reconnect_settings.h"

#include <string>
#include <vector>

namespace ferlio {

class VideoHost {
public:
    virtual ~VideoHost() = default;

    // --- main window displays
    virtual void DrawPlayState(TPlayIndicator kind) = 0;
    // The progress slide, a fraction from 0 to 1.
    virtual void SetProgressPosition(double fraction) = 0;
    virtual void SetTrayAnimate(bool on) = 0;
    virtual void SetTrayAnimateInterval(int ms) = 0;
    virtual void SetTrayHint(const std::string &hint) = 0;
    // slblState, slblSpeed.
    virtual void SetStateText(const std::string &text) = 0;
    virtual void SetSpeedText(const std::string &text) = 0;
    // slblRadioName with its hint.
    virtual void SetRadioName(const std::string &title, const std::string &hint) = 0;
    // The digit panel dpElapsed alone (while the progress slide is dragged) ...
    virtual void SetElapsedDigits(const std::string &text) = 0;
    // ... and the digit panel with the label slblElapsed.
    virtual void SetElapsed(const std::string &text) = 0;
    virtual void RepaintMain() = 0;
    // Seconds until a dropped channel is played again; 0 when no replay is due.
    virtual void SetRetryCountdown(int) {}

    // --- main window countdowns and state
    // Seconds until the next info-bar item (0 or less: none due).
    virtual int InfoBarCountdown() = 0;
    virtual void SetInfoBarCountdown(int seconds) = 0;
    // At 1 the main timer's next tick trims the working set.
    virtual void SetTrimCountdown(int ticks) = 0;
    // User.ini [Options] VideoFormVisible.
    virtual bool VideoFormVisible() = 0;
    // User.ini [Options] Reconnect, RetryNum, RetryDelay, read when every location of a channel failed.
    virtual ReconnectSettings Reconnection() = 0;
    // The main window is shown (its Hide menu item is visible).
    virtual bool MainWindowShown() = 0;
    // TfrmMain.ShowAndRaise: a second start of the program asked to be shown.
    virtual void ShowAndRaise() = 0;
    // The skin's MoveResizeStyle (skin.ini [Skin]); 1 hands window moves to the system.
    virtual int MoveResizeStyle() = 0;
    // TPlanList.UserPlayNotify: a manual play, stop or open command of the video window itself.
    virtual void UserPlayNotify() = 0;

    // --- playlist window
    // TfrmPlayList.MoveNext with the direction hint (negative: the music list) and MovePrevious: a
    // channel id above 0, -1 a music entry, 0 nothing.
    virtual int MoveNext(int hint) = 0;
    virtual int MovePrevious() = 0;
    // The music list's current entry (a file name or location); empty when there is none.
    virtual std::string GetCurrentMusic() = 0;
    // Dropped files: the music list shown instead of the tree, cleared, the files appended; the
    // number added. Entry 0 is made current by SetMusicIndex.
    virtual int ReplaceMusicFiles(const std::vector<std::string> &files) = 0;
    virtual void SetMusicIndex(int index) = 0;
};

} // namespace ferlio
