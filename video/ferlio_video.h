#pragma once

// TfrmFerlioVideo: the video window and the playback controller of the whole program. Every play,
// stop, volume, seek, next and previous command ends here. It keeps the current source (a channel,
// a music-list entry or a free list of locations), walks its locations, picks an engine for each by
// its one-character code, turns the engine's play states into the main window's displays (through
// VideoHost), moves on after failures, replays a channel that had played and learns which location
// of a user channel works. It shows itself only while an engine shows a picture: a borderless,
// top-most tool window that is moved by its title, sized by its border and switched to full screen.
//
// Engine codes: '0' automatic, '1' RealPlayer, '2' Windows Media, '3' Flash, '4' a web page hosting
// RealPlayer, '5' a web page hosting Windows Media, '6' any web page. ChannelID: above 0 a channel,
// -1 a music-list entry, 0 a free list of locations. Main thread only.

#include "channels/radio_table.h"
#include "platform/fs/date_time.h"
#include "playback/play_state.h"
#include "playback/player.h"
#include "video/video_host.h"

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QToolButton;

namespace ferlio {

class TDropURLFilesTarget;

class TScrollLabel;
class TWaveOut;

constexpr int WM_SHOWINSTANCE = 0x7EB; // WM_USER + 1003

// The settings the main window reads from User.ini and hands over at start-up ([Options]
// EnableSound; [Player] Volume, Balance). The reconnection settings are read through VideoHost.
struct TVideoSettings {
    bool EnableSound = false;
    int Volume = 100;
    int Balance = 0;
};

// The location without its novideo tags: "?novideo&" becomes "?", then every "?novideo" and every
// "&novideo" goes.
std::string StripNoVideo(const std::string &location);

class TfrmFerlioVideo : public QWidget {
    Q_OBJECT
public:
    // A window without parent; the host must outlive it.
    explicit TfrmFerlioVideo(VideoHost &host);
    ~TfrmFerlioVideo() override;

    // Goes through the setters.
    void ApplySettings(const TVideoSettings &settings);

    // --- sources
    void PlayChannel(int id);
    void PlayListItem();
    // Locations separated by CR LF (LF alone is accepted), a station name and an engine code.
    void PlayUrls(const std::string &urls, const std::string &stationName, char code);
    void Play();
    // A negative hint moves in the music list.
    void PlayNext(int hint = 0);
    void PlayPrevious();
    // "<code>,<first location>" of a free list; empty otherwise ([Player] CurUserUrl).
    std::string GetCurUrlText() const;
    void SetUrlText(const std::string &text);
    // The record's RadioName, else the current location's file name; empty without a location.
    std::string GetCurTitle() const;
    // The record's Format, '0' when empty.
    char GetCurrentFormat() const;
    bool IsVideoWanted() const;

    // --- commands
    void StopPlay();
    // Shows the state text again in the language now in force (a buffering percentage returns
    // with the next tick).
    void TranslateStateText();
    void Pause();
    void PlayPause();
    void SetMute(bool mute);
    void SetVolume(int volume);
    void SetBalance(int balance);
    bool GetMute() const { return Mute; }
    int GetVolume() const { return Volume; }
    int GetBalance() const { return Balance; }
    bool CanPause() const;
    bool CanSeek() const;
    // fraction 0..1 of the duration.
    void SeekTo(double fraction);
    void UpdateProgress();
    void SetSoundEnabled(bool on);
    bool SoundEnabled() const { return PromptSound != nullptr; }
    bool PromptSoundPlaying() const;
    // The files of the last prompt sounds started, oldest first (at most 8).
    const std::vector<std::string> &PromptSoundHistory() const { return promptSounds_; }

    // --- window
    // The menu's Full Screen / Exit Full Screen.
    void SetFullScreen(bool on);
    bool IsFullScreen() const;
    // Original Size (1) and Double Size (2).
    void SetVideoSize(int factor);
    // WM_SHOWINSTANCE: posts the request; its handler calls VideoHost::ShowAndRaise.
    void PostShowInstance();

    // --- state
    TPlayer *Engine() const { return engine_; }
    // The engine's PlayState; 0 without an engine.
    int CurrentPlayState() const;
    const TRadioTable &Record() const { return rblData; }

    // The source Play() starts, without playing it: a channel id, -1 the music list, 0 the free
    // list ([Player] CurPlayID at start-up).
    void SelectChannel(int id) { ChannelID = id; }
    int GetChannelID() const { return ChannelID; }
    // The locations of the source, the one playing or next to play, and its engine code.
    const std::vector<std::string> &GetUrlList() const { return UrlList; }
    int GetUrlIndex() const { return UrlIndex; }
    char GetStreamFormat() const { return StreamFormat; }
    // The code the current engine was made for; 0 without one.
    char GetEngineFormat() const { return EngineFormat; }
    // The current location carries no novideo tag.
    bool IsVideoAllowed() const { return VideoAllowed; }
    // The user stopped (StopPlay) and no start by Play, PlayChannel or the music list came since:
    // a failure then neither moves on nor replays.
    bool IsUserStopped() const { return UserStopped; }
    // Replays of the channel since it was started, and seconds until the next one (0: none due).
    int GetRetryCount() const { return RetryCount; }
    int GetRetryCountdown() const { return RetryCountdown; }
    // Held by the main window while its progress slide is dragged: the timer leaves the slide alone
    // and SeekTo only shows the time it would go to.
    void SetSeekDragging(bool dragging) { SeekDragging = dragging; }
    bool IsSeekDragging() const { return SeekDragging; }
    // The last SetFullScreen asked for full screen: a picture that shows later enters it.
    bool IsFullScreenWanted() const { return FullScreenWanted; }

    // The clock (local date-time); tests replace it.
    std::function<platform::DateTime()> Now;
    // Makes the engine for a code on the panel; tests may replace it.
    std::function<std::unique_ptr<TPlayer>(char code, QWidget *panel)> CreateEngine;
    // The open-location dialog for a dropped location: true on OK with its text and code.
    std::function<bool(std::string &url, char &code)> ExecOpenUrl;

    // The timer's tick, public so that tests step it.
    void tmrCheckTimer();
    // A drop of a location (with its title) or of files.
    void dropURLFilesDrop(const std::string &url, const std::string &title,
                          const std::vector<std::string> &files);
    // WM_NCHITTEST zones: the edges to size from at (x, y) in a window of w x h; none inside.
    static Qt::Edges HitTest(int x, int y, int w, int h);

    // Components.
    QWidget *pnlTitle, *pnlBtns, *pnlStretch;
    TScrollLabel *slblTitle;
    QToolButton *btnMax, *btnClose;
    QTimer *tmrCheck;
    QMenu *pmMenu;
    QAction *nFullScreen, *nCancelFullScreen, *nOriginalSize, *nDoubleSize, *nPlayPause, *nStop;
    TDropURLFilesTarget *dropURLFiles;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool LoadChannel(int id);
    // The first non-empty entry of UrlList (0 when there is none).
    int FirstLocation() const;
    // Entry UrlIndex of UrlList; empty outside the list.
    std::string CurrentLocation() const;
    void PlayFile(const std::string &file);
    void PlayCurURL();
    void PlayerStateChange(TPlayer *sender, int state);
    void PlayingStarted();
    bool PlayedToItsEnd(TPlayer &engine) const;
    void ShowOrHideVideo();
    void HideVideo();
    void ShowStopped();
    // The state label shows LangStrings(key).
    void ShowStateText(int key);
    void DoReconnect();
    void LearnChannel();
    void FlagChannelBad();
    void ShowMediaInfo();
    void ShowStationTitle();
    void ShowTitle(const std::string &title, const std::string &hint);
    void ShowBitRate();
    void PlayPromptSound(const std::string &name, bool loop);
    void StopPromptSound();
    void FreeEngine();
    void BuildForm();
    bool TitleEvent(QEvent *event);
    bool ApplicationEvent(QObject *watched, QEvent *event);

    VideoHost &host_;
    int ChannelID = 0;
    bool SeekDragging = false;
    bool FullScreenWanted = false;
    char EngineFormat = 0;
    std::vector<std::string> UrlList;
    int UrlIndex = 0;
    char StreamFormat = '0';
    bool IsLocalFile = false;
    platform::DateTime ConnectStart = 0;
    bool VideoAllowed = false;
    bool UserStopped = false;
    bool HasPlayed = false;
    int RetryCount = 0;
    int RetryCountdown = 0;
    int SavedWidth = 0;
    TRadioTable rblData;
    TPlayer *engine_ = nullptr;
    // Replaced engines waiting for their deferred deletion.
    std::vector<QPointer<TPlayer>> retired_;
    TWaveOut *PromptSound = nullptr;
    bool Mute = false;
    int Volume = 100;
    int Balance = 0;
    bool TitleDragging = false;
    QPoint PressPoint;
    bool appFilterInstalled_ = false;
    std::vector<std::string> promptSounds_;
    // Music entries that failed since one last played, and whether the failure walk is stepping.
    std::set<std::string> failedMusic_;
    bool musicWalk_ = false;
    // Raised by every PlayCurURL and by a user stop: an older call that finds it changed after the
    // classifier's download or the server's answer gives up, so that a later command wins.
    unsigned generation_ = 0;
    // The language key of the state text shown last; 0 before any.
    int stateText_ = 0;
    // Set to end the question a start is waiting for; the command that overtook it set it.
    std::shared_ptr<std::atomic<bool>> asking_;
    void CancelAsking();
};

} // namespace ferlio
