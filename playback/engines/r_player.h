#pragma once

// TRPlayer: the engine over the RealPlayer-like control (platform::RealControl). Play states:
// contacting 3, buffering 4, playing 7, paused 6, stopped 5; clip opened 9, clip closed 10,
// error 99. While a new source is being switched to (SourceSwitching), the old clip's states are
// not posted; the new clip's buffering, playing or opening ends that. No balance. Main thread only.

#include "playback/player.h"

namespace platform {
class RealControl;
}

namespace ferlio {

class TRPlayer : public TPlayer {
    Q_OBJECT
public:
    explicit TRPlayer(QWidget *hostPanel);
    ~TRPlayer() override;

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

    bool SourceSwitching = false;
    // The control, for tests; null when it could not be created.
    platform::RealControl *Control() const { return RP; }

private:
    void OnPlayStateChange(int newState);
    void OnClipOpened(const QString &shortClipName, const QString &url);
    void OnClipClosed();

    int Buffering = 0;
    platform::RealControl *RP = nullptr;
};

} // namespace ferlio
