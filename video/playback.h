#pragma once

// TPlayback: the playback controller of the whole program. Every play, stop, volume, seek, next and
// previous command ends here. It keeps what plays (a channel, a music-list entry or a free list of
// locations), walks its locations, picks an engine for each by its one-character code, turns the
// engine's play states into the main window's displays (through VideoHost), moves on after failures,
// replays a channel that had played and learns which location of a user channel works. The engines
// draw on the picture panel the video window lends; the window shows itself when a picture is wanted.
//
// Engine codes: '0' automatic, '1' RealPlayer, '2' Windows Media, '3' Flash, '4' a web page hosting
// RealPlayer, '5' a web page hosting Windows Media, '6' any web page. Main thread only.

#include "channels/radio_table.h"
#include "platform/fs/date_time.h"
#include "playback/play_state.h"
#include "playback/player.h"
#include "video/playback_state.h"
#include "video/video_host.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace ferlio {

class TWaveOut;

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

class TPlayback : public QObject {
    Q_OBJECT
public:
    // The host must outlive it.
    explicit TPlayback(VideoHost &host);
    ~TPlayback() override;

    // The panel the engines show their pictures on, lent by the video window before the first start.
    void SetPicturePanel(QWidget *panel) { panel_ = panel; }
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
    // A drop of a location (with its title) or of files, on the video or the main window.
    void PlayDropped(const std::string &url, const std::string &title, const std::vector<std::string> &files);
    // The source Play() starts, without playing it: a channel id, -1 the music list, 0 the free
    // list ([Player] CurPlayID at start-up).
    void SelectChannel(int id) { state_.ChannelID = id; }
    // "<code>,<first location>" of a free list; empty otherwise ([Player] CurUserUrl).
    std::string GetCurUrlText() const;
    void SetUrlText(const std::string &text);
    // The record's RadioName, else the current location's file name; empty without a location.
    std::string GetCurTitle() const;
    // The record's Format, '0' when empty.
    char GetCurrentFormat() const;

    // --- commands
    void StopPlay();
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
    // Held by the main window while its progress slide is dragged: the timer leaves the slide alone
    // and SeekTo only shows the time it would go to.
    void SetSeekDragging(bool dragging) { SeekDragging = dragging; }
    bool IsSeekDragging() const { return SeekDragging; }
    void SetSoundEnabled(bool on);
    bool SoundEnabled() const { return PromptSound != nullptr; }
    bool PromptSoundPlaying() const;
    // The files of the last prompt sounds started, oldest first (at most 8).
    const std::vector<std::string> &PromptSoundHistory() const { return promptSounds_; }
    // Shows the state text again in the language now in force (a buffering percentage returns
    // with the next tick).
    void TranslateStateText();

    // --- state
    const TPlaybackState &State() const { return state_; }
    const TRadioTable &Record() const { return rblData; }
    TPlayer *Engine() const { return engine_; }
    // The engine's PlayState; 0 without an engine.
    int CurrentPlayState() const;
    // The current location carries no novideo tag.
    bool IsVideoAllowed() const { return VideoAllowed; }
    // The option, the location and the engine let a picture show.
    bool IsVideoWanted() const;
    // The user stopped (StopPlay) and no start by Play, PlayChannel or the music list came since:
    // a failure then neither moves on nor replays.
    bool IsUserStopped() const { return UserStopped; }
    // Replays of the channel since it was started, and seconds until the next one (0: none due).
    int GetRetryCount() const { return RetryCount; }
    int GetRetryCountdown() const { return RetryCountdown; }

    // The clock (local date-time); tests replace it.
    std::function<platform::DateTime()> Now;
    // Makes the engine for a code on the panel; tests may replace it.
    std::function<std::unique_ptr<TPlayer>(char code, QWidget *panel)> CreateEngine;
    // The open-location dialog for a dropped location: true on OK with its text and code.
    std::function<bool(std::string &url, char &code)> ExecOpenUrl;

    // The timer's tick, public so that tests step it.
    void tmrCheckTimer();
    QTimer *tmrCheck;

signals:
    // The engine shows a picture that is wanted: the video window shows it.
    void PictureShown(TPlayer *engine);
    // No picture any more: the video window hides.
    void PictureHidden();
    // The title of what plays, for the video window's caption.
    void TitleChanged(const QString &title);

private:
    bool LoadChannel(int id);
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
    void CancelAsking();

    VideoHost &host_;
    QPointer<QWidget> panel_;
    TPlaybackState state_;
    TRadioTable rblData;
    bool SeekDragging = false;
    bool IsLocalFile = false;
    platform::DateTime ConnectStart = 0;
    bool VideoAllowed = false;
    bool UserStopped = false;
    bool HasPlayed = false;
    int RetryCount = 0;
    int RetryCountdown = 0;
    // Deleted with the picture panel when the video window goes first.
    QPointer<TPlayer> engine_;
    // Replaced engines waiting for their deferred deletion.
    std::vector<QPointer<TPlayer>> retired_;
    TWaveOut *PromptSound = nullptr;
    bool Mute = false;
    int Volume = 100;
    int Balance = 0;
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
};

} // namespace ferlio
