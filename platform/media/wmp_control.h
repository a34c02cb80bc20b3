#pragma once

// A Windows-Media-like player control over one MediaSession: the object model an engine drives
// (URL, settings, controls, network, currentMedia) with that control's own numbers.
// playState: 0 undefined, 1 stopped, 2 paused, 3 playing, 6 buffering, 8 media ended,
// 9 transitioning, 10 ready (opened with autoStart off and not played yet). openState: 0 undefined,
// 10 media connecting (network locations), 12 media opening, 13 media open. Events are emitted
// from queued work in the main thread, never inside a call into the control. A failed location
// emits MediaError once; playState then is 1 without an event. Units: seconds for positions and
// durations, bit/s, 0..100 for volume and buffering,
// -100..100 for balance. Main thread only; the parent widget owns the control.

#include "platform/media/picture_control.h"

#include <memory>
#include <string>

namespace platform {

class WmpControl : public PictureControl {
    Q_OBJECT
public:
    // Returns null when the player core could not be started, with a log line.
    static WmpControl *create(QWidget *parent);

    std::string URL() const { return url_; }
    void setURL(const std::string &url);
    bool fullScreen() const;
    void setFullScreen(bool on);
    std::string uiMode() const { return uiMode_; }
    void setUiMode(const std::string &mode) { uiMode_ = mode; }
    bool stretchToFit() const;
    void setStretchToFit(bool stretch);
    int playState() const { return playState_; }
    int openState() const { return openState_; }

    class Settings {
    public:
        bool autoStart() const { return c_.autoStart_; }
        void setAutoStart(bool on) { c_.autoStart_ = on; }
        bool enableErrorDialogs() const { return false; }
        void setEnableErrorDialogs(bool) {} // errors are events only
        int volume() const { return c_.volume_; }
        void setVolume(int volume);
        bool mute() const { return c_.mute_; }
        void setMute(bool mute);
        int balance() const { return c_.balance_; }
        void setBalance(int balance);

    private:
        friend class WmpControl;
        explicit Settings(WmpControl &c) : c_(c) {}
        WmpControl &c_;
    };

    class Controls {
    public:
        // "play", "pause", "stop", "next", "previous", "currentPosition".
        bool isAvailable(const std::string &name) const;
        void play();
        void pause();
        void stop();
        void next();
        void previous();
        double currentPosition() const;
        void setCurrentPosition(double seconds);

    private:
        friend class WmpControl;
        explicit Controls(WmpControl &c) : c_(c) {}
        WmpControl &c_;
    };

    class Network {
    public:
        int bitRate() const;
        int bandWidth() const;
        int bufferingProgress() const;

    private:
        friend class WmpControl;
        explicit Network(WmpControl &c) : c_(c) {}
        WmpControl &c_;
    };

    class CurrentMedia {
    public:
        double duration() const;
        int imageSourceWidth() const;
        int imageSourceHeight() const;
        // "Title", "Author", "Copyright"; empty when the media does not say.
        std::string getItemInfo(const std::string &name) const;

    private:
        friend class WmpControl;
        explicit CurrentMedia(WmpControl &c) : c_(c) {}
        WmpControl &c_;
    };

    Settings &settings() { return settings_; }
    Controls &controls() { return controls_; }
    Network &network() { return network_; }
    CurrentMedia &currentMedia() { return currentMedia_; }

signals:
    void OpenStateChange(int newState);
    void PlayStateChange(int newState);
    void MediaError();

private:
    WmpControl(std::unique_ptr<MediaSession> session, QWidget *parent);
    void onState(MediaState state);
    void setPlayState(int state);
    void setOpenState(int state);

    std::string url_;
    std::string uiMode_ = "full";
    bool autoStart_ = true;
    int volume_ = 100;
    bool mute_ = false;
    int balance_ = 0;
    int playState_ = 0;
    int openState_ = 0;
    bool waitingForPlay_ = false; // opened with autoStart off and not played since
    Settings settings_ {*this};
    Controls controls_ {*this};
    Network network_ {*this};
    CurrentMedia currentMedia_ {*this};
};

} // namespace platform
