#pragma once

// TFlvPlayer: the engine for RTMP, FLV, F4M and M3U8 locations, over the Flash-like host
// (platform::FlashHost) and its player movie Script/fesf8.dat in the application folder. Commands
// and property queries go to the movie as external-interface XML; the movie reports its states
// through FlashCall, and the engine posts them as they are (12 when the picture size arrived,
// 99 for a movie error). Sound only: the video window never shows this engine. SetUrl lets a
// failure of the host through (a missing movie). Main thread only.

#include "playback/player.h"

namespace platform {
class FlashHost;
}

namespace ferlio {

class TFlvPlayer : public TPlayer {
    Q_OBJECT
public:
    explicit TFlvPlayer(QWidget *hostPanel);
    ~TFlvPlayer() override;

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
    void RefreshLayout() override;

    int MovieState = -1;
    int BitRateCache = -1;
    int VideoWidth = 0;
    int VideoHeight = 0;
    bool MovieHasVideo = false;

    // The movie location SetUrl gives the host for a location ("" for an empty location).
    static std::string MovieLocation(const std::string &location);
    // The control, for tests; null when it could not be created.
    platform::FlashHost *Control() const { return Flash; }

private:
    void Reset();
    std::string CallMovie(const std::string &function, const std::string &arguments);
    std::string GetMovieProperty(const std::string &name);
    int MoviePropertyInt(const std::string &name);
    bool Ready() const { return MovieState >= 0; }
    void FlashCall(const QString &request);

    platform::FlashHost *Flash = nullptr;
};

} // namespace ferlio
