/*
 * Lets the playback controller and the video window drive the main window without depending on its
 * class. Display calls go to the window's face and tray, channel and music steps go to the
 * playlist window, and the countdowns are read and written in the main timer's state. The object
 * keeps nothing but a reference to the window, so each answer reflects the state at the time of
 * the call. The countdowns are shared with the timer's own host and the info bar, and the last
 * writer wins.
 */
#pragma once

// What the playback controller and the video window ask of the main window: its displays, countdowns and
// options, and the playlist window's channel steps and music list.

#include "channels/playlist_window.h"
#include "foundation/skin.h"
#include "mainwindow/main_timer.h"
#include "mainwindow/main_window.h"
#include "mainwindow/plan_list.h"
#include "video/video_host.h"

namespace ferlio {

class MainVideoHost : public VideoHost {
public:
    explicit MainVideoHost(TfrmMain &main) : m_(main) {}

    void DrawPlayState(TPlayIndicator kind) override { m_.DrawPlayState(kind); }
    void SetProgressPosition(double fraction) override { m_.SetProgressPosition(fraction); }
    void SetTrayAnimate(bool on) override { m_.SetTrayAnimate(on); }
    void SetTrayAnimateInterval(int ms) override { m_.SetTrayAnimateInterval(ms); }
    void SetTrayHint(const std::string &hint) override { m_.SetTrayHint(QString::fromStdString(hint)); }
    void SetStateText(const std::string &text) override { m_.ShowState(text); }
    void SetSpeedText(const std::string &text) override { m_.ShowSpeed(text); }
    void SetRadioName(const std::string &title, const std::string &hint) override
    {
        m_.ShowRadioName(title, hint);
    }
    void SetElapsedDigits(const std::string &text) override { m_.ShowElapsedDigits(text); }
    void SetElapsed(const std::string &text) override { m_.ShowElapsed(text); }
    // Schedules a repaint for the event loop instead of painting at once, so several requests in a
    // row can merge into one.
    void RepaintMain() override { m_.update(); }

    // The main timer owns the countdowns.
    int InfoBarCountdown() override { return m_.MainTimer().State.InfoBarCountdown; }
    void SetInfoBarCountdown(int seconds) override { m_.MainTimer().State.InfoBarCountdown = seconds; }
    void SetTrimCountdown(int ticks) override { m_.MainTimer().State.TrimCountdown = ticks; }
    // This is the stored setting, not whether the video window is on the screen at the moment.
    bool VideoFormVisible() override { return m_.Settings().VideoFormVisible; }
    // Returned by value: a caller that keeps the result does not see later changes to the options.
    ReconnectSettings Reconnection() override { return m_.Settings().Reconnection; }
    bool MainWindowShown() override { return m_.MainWindowShown(); }
    void ShowAndRaise() override { m_.ShowAndRaise(); }
    int MoveResizeStyle() override
    {
        // Without a loaded skin the style is 0.
        return SharedSkin() ? SharedSkin()->current().description.MoveResizeStyle : 0;
    }
    // Goes to the plan list directly, past the main window.
    void UserPlayNotify() override { GetPlanList().UserPlayNotify(); }

    int MoveNext(int hint) override { return m_.PlayList().MoveNext(hint); }
    int MovePrevious() override { return m_.PlayList().MovePrevious(); }
    std::string GetCurrentMusic() override { return m_.PlayList().CurrentMusic(); }
    int ReplaceMusicFiles(const std::vector<std::string> &files) override
    {
        const int count = m_.PlayList().ReplaceMusicFiles(files);
        // The face is repainted after the list has been replaced, and the count is passed back
        // unchanged.
        m_.update();
        return count;
    }
    void SetMusicIndex(int index) override { m_.PlayList().SelectMusic(index); }

private:
    // Not owned. The window's destructor drops the playback and the video window, the users of
    // this adapter, while the adapter still exists.
    TfrmMain &m_;
};

} // namespace ferlio
