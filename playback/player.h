#pragma once

// TPlayer: the playback engine contract. An engine is a frame that fills its host panel and hides
// one media control behind the 22 operations below (in their slot order). Every state change goes
// through the engine's own event queue: PostState posts WM_PLAYERSTATE to the engine object, and
// the handler, when the owner's OnStateChange is set, stores PlayState and calls it. So the owner
// sees states in the main thread, in posting order, after the control's callback has returned,
// and may delete the engine from inside OnStateChange (use deleteLater: pending states of a
// deleted engine are dropped). State 0 is never posted.
//
// Units: ms for positions and durations, bit/s, percent, volume 0..100. Failures of the media
// control are caught: getters give 0 or false, commands do nothing. Main thread only.

#include "playback/play_state.h"

#include <QEvent>
#include <QWidget>
#include <functional>
#include <string>

namespace ferlio {

constexpr int WM_PLAYERSTATE = 0x7EA; // WM_USER + 1002

class TPlayer;
using TStateChangeEvent = std::function<void(TPlayer *Sender, int NewState)>;

// WM_PLAYERSTATE as a Qt event: wParam is the state.
class TPlayerStateEvent : public QEvent {
public:
    static QEvent::Type type();
    explicit TPlayerStateEvent(int state) : QEvent(type()), wParam(state) {}
    const int wParam;
};

class TPlayer : public QWidget {
    Q_OBJECT
public:
    // Hidden, placed on the host panel and kept filling it.
    explicit TPlayer(QWidget *hostPanel);
    ~TPlayer() override;

    int PlayState = 0;
    std::string Url;
    int Volume = 100;
    int Duration = 0; // ms; 0 or less: unknown or live
    int Balance = 0;
    bool Mute = false;
    std::string Copyright;
    std::string Author;
    std::string Title;
    bool VideoVisible = false;
    TStateChangeEvent OnStateChange;

    virtual void SetBalance(int balance) = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SetMute(bool mute) = 0;
    virtual int GetPosition() = 0;
    virtual void SetPosition(int positionMs) = 0;
    virtual void SetUrl(const std::string &location) = 0;
    virtual int GetBitRate() = 0;
    virtual int GetBufferingProgress() = 0;
    virtual int GetClipHeight() = 0;
    virtual int GetClipWidth() = 0;
    virtual bool GetFullScreen() = 0;
    virtual void SetFullScreen(bool on) = 0;
    virtual bool CanPause() = 0;
    virtual void PostState(int state) final;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual bool IsAvailable() = 0;
    virtual bool HasVideo() = 0;
    virtual void RefreshLayout() {}

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The file name of a location without folder, extension or query.
    static std::string FileTitle(const std::string &location);
};

} // namespace ferlio
