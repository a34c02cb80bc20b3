#pragma once

// TWMPlayer: the engine over the Windows-Media-like control (platform::WmpControl). It maps the
// control's open and play states onto the player states: connecting 3, opening 2, media open 9
// (Duration, Title, Author, Copyright known), buffering 4, playing 7, paused 6, stopped 5, media
// ended 10, media error 99. An audio-only stream keeps the control hidden (uiMode "Invisible").
// Main thread only.

#include "playback/player.h"

namespace platform {
class WmpControl;
}

namespace ferlio {

class TWMPlayer : public TPlayer {
    Q_OBJECT
public:
    explicit TWMPlayer(QWidget *hostPanel);
    ~TWMPlayer() override;

    void SetBalance(int balance) override;
    void SetVolume(int volume) override;
    void SetMute(bool mute) override;
    int GetPosition() override;
    void SetPosition(int positionMs) override;
    void SetUrl(const std::string &location) override;
    int GetBitRate() override;
    int GetBufferingProgress() override;
    int GetClipHeight() override;
    int GetClipWidth() override;
    bool GetFullScreen() override;
    void SetFullScreen(bool on) override;
    bool CanPause() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    bool IsAvailable() override;
    bool HasVideo() override;

    // The control, for tests; null when it could not be created.
    platform::WmpControl *Control() const { return WMP; }

private:
    void OpenStateChange(int newState);
    void PlayStateChange(int newState);
    void MediaError();

    platform::WmpControl *WMP = nullptr;
};

} // namespace ferlio
