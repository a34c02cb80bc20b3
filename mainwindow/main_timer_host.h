/*
 * Passes what the main timer and the update results ask for on to the main window, so that neither
 * has to know the window's class. One object serves both interfaces, and nearly every call is a
 * single forward to the window, its playlist window, its playback controller or its info bar. Some
 * calls of the update results come back to the main timer: they write its countdowns, its info
 * items and the time of the last check. The timer must therefore exist before an update result
 * arrives, though it is itself built with a reference to this object.
 */
#pragma once

// What the main timer and the update results ask of the main window: its displays, the video
// window's play commands, the recorder, the channel tree, the tray and the info bar.

#include "channels/playlist_window.h"
#include "foundation/message_boxes.h"
#include "foundation/shared_routines.h"
#include "foundation/threads_manager.h"
#include "mainwindow/info_bar.h"
#include "mainwindow/main_timer.h"
#include "mainwindow/main_window.h"
#include "mainwindow/shut_down.h"
#include "mainwindow/thread_notify.h"
#include "mainwindow/upgrade.h"
#include "video/ferlio_video.h"

namespace ferlio {

class MainTimerHost : public TMainTimerHost, public TThreadNotifyHost {
public:
    explicit MainTimerHost(TfrmMain &main) : m_(main) {}

    // --- the main timer
    bool MainWindowShown() override { return m_.MainWindowShown(); }
    void ShowClock(const std::string &text) override { m_.ShowClock(text); }
    void Play() override { m_.Playback().Play(); }
    void PlayChannel(int channelId) override { m_.Playback().PlayChannel(channelId); }
    // The flag is dropped, so playback stops the same way for true and false.
    void StopPlay(bool) override { m_.Playback().StopPlay(); }
    void SetVolume(int volume) override
    {
        m_.Playback().SetVolume(volume);
        // The slide is moved here because this volume change does not come from the face.
        m_.PlaceVolumeSlide();
    }
    void StartRecord(const std::string &fileName) override { m_.StartRecord(fileName); }
    void StopRecord() override { m_.StopRecord(); }
    void DoTimedShutDown() override { m_.DoTimedShutDown(); }
    void SayTime() override { m_.SayTime(); }
    void SaveTree() override { m_.PlayList().SaveTree(); }
    void StartUpdate(std::uint8_t jobId, bool force) override { ThreadsManager().StartUpdate(jobId, force); }
    void ShowInfoPicture(const std::string &file, bool reload) override
    {
        m_.InfoBar().ShowPicture(file, reload);
    }
    void NavigateInfoBrowser(const std::string &location) override { m_.InfoBar().Navigate(location); }
    bool RevealInfoBrowser() override { return m_.InfoBar().RevealBrowser(); }
    // The namespace is needed: without it the name would find this method again and recurse
    // without end.
    void TrimWorkingSet() override { ferlio::TrimWorkingSet(); }

    // --- the update results
    void LoadTree() override { nodes_ = m_.PlayList().LoadTree(-1, -1); }
    // After a reload this is the count LoadTree returned, and 0 counts as an answer. Before the
    // first reload, or when one returned a negative number, the playlist window is asked for its
    // top nodes instead.
    int TreeNodeCount() override { return nodes_ >= 0 ? nodes_ : m_.PlayList().TopNodeCount(); }
    void ClearUpdateSuffix() override { m_.PlayList().Commands().ClearUpdateSuffix(); }
    bool TrayIconVisible() override { return m_.TrayIconShown(); }
    void ShowTrayBalloon(const std::string &text) override { m_.ShowTrayBalloon(text); }
    void ShowInfo(const std::string &text) override { ferlio::ShowInfo(text, &m_); }
    void ShowBulletin(int mode, const std::string &url, const std::string &size) override;
    void SetInfoItems(const std::string &items, int count) override
    {
        m_.MainTimer().SetInfoItems(items, count);
        // Replaces whatever wait was left from the former list with the shortest positive one.
        m_.MainTimer().State.InfoBarCountdown = 1;
    }
    bool AutoUpdate() override { return m_.Settings().AutoUpdate; }
    bool IsNewerProgramReady() override { return ferlio::IsNewerProgramReady(); }
    void StartUpgrade(bool forced) override { m_.StartUpgrade(forced); }
    void ShowUpgradeLabel() override { m_.ShowUpgradeLabel(); }
    void SetTrimCountdown(int ticks) override { m_.MainTimer().State.TrimCountdown = ticks; }
    // Reads the clock the timer was built with, so a clock given in the options governs both.
    void UpdateCheckedNow() override { m_.MainTimer().State.LastUpdateCheck = m_.Clock().Now(); }

    // The node count of the last reload; -1 before one.
    int nodes_ = -1;

private:
    // Not owned: the window owns this adapter and so outlives it.
    TfrmMain &m_;
};

} // namespace ferlio
