#pragma once

// TWebPlayer: the engine for streams that play inside a web page (engine codes '4', '5', '6'). It
// loads a page into a hidden embedded browser, takes the first Windows Media or RealPlayer object
// the page embeds and watches that object's play state every 100 ms, mapping it onto the player
// states (3 connecting, 4 buffering, 5 stopped, 6 paused, 7 playing, 10 ended). The page is the
// one given by SetPageUrl, else the template Script/fesf<PageFormat>.dat (scrambled, see
// UnscrambleText) with the first "%URL%" replaced by the location; a template without it gives
// state 11 and loads nothing. A page that cannot be loaded gives state 99; a loaded page without a
// player object stays silent. Sound only: HasVideo is
// always false. Main thread only.

#include "platform/media/real_control.h"
#include "platform/media/wmp_control.h"
#include "playback/player.h"

#include <QPointer>
#include <string>

class QTimer;

namespace platform {
struct HtmlDocument;
} // namespace platform

namespace ferlio {

class TEmbeddedBrowser;

// Byte j XOR key character ((j - 1) mod 4) + 1 of "pelk"; the same call scrambles.
std::string UnscrambleText(const std::string &text);

class TWebPlayer : public TPlayer {
    Q_OBJECT
public:
    explicit TWebPlayer(QWidget *hostPanel);
    ~TWebPlayer() override;

    // The page to load at the next SetUrl; empty: build it from the template.
    void SetPageUrl(const std::string &pageUrl) { PageUrl = pageUrl; }

    void SetBalance(int balance) override;
    void SetVolume(int volume) override;
    void SetMute(bool mute) override;
    int GetPosition() override;
    void SetPosition(int positionMs) override;
    void SetUrl(const std::string &location) override;
    int GetBitRate() override;
    int GetBufferingProgress() override;
    int GetClipHeight() override { return 0; }
    int GetClipWidth() override { return 0; }
    bool GetFullScreen() override { return false; }
    void SetFullScreen(bool) override {}
    bool CanPause() override { return false; }
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    bool IsAvailable() override { return true; }
    bool HasVideo() override { return false; }

    std::string PageUrl;
    char PageFormat = 0; // the engine code, set by the owner before SetUrl; names the template
    int LastObjectState = 0;
    int PositionCache = 0; // ms
    bool BlankLoaded = false;

    // The page's player object in use; at most one of them is set.
    platform::WmpControl *WmpObject() const { return WmpObject_.data(); }
    platform::RealControl *RealObject() const { return RealObject_.data(); }
    TEmbeddedBrowser *Browser() const { return Browser_; }
    bool PollActive() const;

private:
    enum class PollKind { None, WindowsMedia, RealPlayer };

    void Poll();
    void DocumentComplete(const platform::HtmlDocument *document);
    void StartPoll(PollKind kind);
    void StopPoll();
    void WmpPoll();
    void RealPoll();
    void DropObjects();
    void ApplySoundSettings();

    QPointer<platform::WmpControl> WmpObject_;
    QPointer<platform::RealControl> RealObject_;
    TEmbeddedBrowser *Browser_ = nullptr;
    QTimer *PollTimer = nullptr; // made on first use
    PollKind Polling = PollKind::None;
};

} // namespace ferlio
