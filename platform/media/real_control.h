#pragma once

// A RealPlayer-like player control over one MediaSession. Play states: 0 stopped, 1 contacting,
// 2 buffering, 3 playing, 4 paused (5 seeking is never reached). Starting: Source, then DoPlay:
// 1, OnClipOpened, 2 with OnBuffering, 3. DoStop gives 0 and OnClipClosed; the end of the media
// gives OnClipClosed and 0. A failed location emits OnErrorMessage once and the play state becomes
// 0 without an event. Events are emitted from queued work in the main thread, never inside a call
// into the control. Units: ms, bit/s, 0..100. Main thread only; the parent widget owns it.

#include "platform/media/picture_control.h"

#include <memory>
#include <string>

namespace platform {

class RealControl : public PictureControl {
    Q_OBJECT
public:
    // Returns null when the player core could not be started, with a log line.
    static RealControl *create(QWidget *parent);

    std::string GetSource() const { return source_; }
    // A new source stops the current clip; an empty source only stops.
    void SetSource(const std::string &source);
    std::string GetControls() const { return controls_; }
    void SetControls(const std::string &controls) { controls_ = controls; }
    // Display switches of the original control; its own user interface is never drawn here.
    void SetEnableContextMenu(bool on) { contextMenu_ = on; }
    void SetEnableMessageBox(bool on) { messageBox_ = on; }
    void SetEnableDoubleSize(bool on) { doubleSize_ = on; }
    void SetNoLogo(bool on) { noLogo_ = on; }

    int GetVolume() const { return volume_; }
    void SetVolume(int volume);
    bool GetMute() const { return mute_; }
    void SetMute(bool mute);
    void DoPlay();
    void DoPause();
    void DoStop();
    void DoNextItem();
    void DoPrevItem();
    int GetPosition() const;
    void SetPosition(int positionMs);
    int GetPlayState() const { return playState_; }
    int GetLength() const;
    int GetClipWidth() const;
    int GetClipHeight() const;
    bool CanPause() const;
    bool GetFullScreen() const;
    void SetFullScreen();
    void SetOriginalSize();
    int GetBandwidthCurrent() const;
    int GetBandwidthAverage() const;
    // Whether a page's object starts by itself; the control keeps it for its host and never acts on it.
    bool GetAutoStart() const { return autoStart_; }
    void SetAutoStart(bool on) { autoStart_ = on; }
    // Buffering measured in media time against the amount the player waits for (ms): their sum is
    // that amount, the elapsed part its filled share.
    int GetBufferingTimeElapsed() const;
    int GetBufferingTimeRemaining() const;

signals:
    void OnPlayStateChange(int newState);
    void OnBuffering(int percent);
    void OnErrorMessage(const QString &message);
    void OnTitleChange(const QString &title);
    void OnAuthorChange(const QString &author);
    void OnCopyrightChange(const QString &copyright);
    void OnClipOpened(const QString &shortClipName, const QString &url);
    void OnClipClosed();

private:
    RealControl(std::unique_ptr<MediaSession> session, QWidget *parent);
    void onState(MediaState state);
    void onMetadata();
    void setPlayState(int state);

    std::string source_;
    std::string openedSource_; // the source the session was last given
    std::string controls_ = "All";
    bool contextMenu_ = true, messageBox_ = true, doubleSize_ = true, noLogo_ = false;
    int volume_ = 100;
    bool mute_ = false;
    bool autoStart_ = false;
    int playState_ = 0;
    bool clipOpen_ = false;
    std::string title_, author_, copyright_;
};

} // namespace platform
