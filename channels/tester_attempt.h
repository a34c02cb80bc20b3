#pragma once

// One try of one stream location by the channel tester or the channel editor's check: the location's
// no-video requests are removed, a "->" web page is split off, the engine code is settled (the
// location classifier for '0'), and a silent engine of the right kind on the owner's panel is
// started on it. The engine stays for the next attempt of the same kind. Engine states reach
// OnState in the main thread; states posted for an earlier attempt are dropped.
//
// An attempt that cannot start (an empty location, no RealPlayer control, an engine that is not
// available) returns false, so that the caller counts it as failed at once instead of waiting for
// a state that never comes. Main thread only.

#include "playback/engines/engine_factory.h"
#include "playback/player.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ferlio {

// The no-video markers removed ("?novideo&" becomes "?"); true when one was found.
bool StripNoVideo(std::string &location);

// Milliseconds of a monotonic clock; tests put their own in place.
using AttemptClock = std::function<long long()>;
long long SteadyMilliseconds();

class ChannelAttempt {
public:
    explicit ChannelAttempt(QWidget *panel);
    ~ChannelAttempt();
    ChannelAttempt(const ChannelAttempt &) = delete;
    ChannelAttempt &operator=(const ChannelAttempt &) = delete;

    // Starts location with engine code format ('0' automatic); false when it could not start.
    bool Start(const std::string &location, char format);
    // Stops the engine; states it posts afterwards are not reported.
    void Stop();
    // Whole seconds (fraction dropped) since the attempt started.
    int ElapsedSeconds() const;
    // The engine's bit rate in bit/s; 0 without an engine.
    int BitRate() const;
    // The code the attempt played with, after classification.
    char Format() const { return format_; }
    TPlayer *Engine() const { return engine_; }
    void ReleaseEngine();

    std::function<void(int state)> OnState;
    AttemptClock Clock = SteadyMilliseconds;
    // Text 140 for the missing RealPlayer control; replaced in tests.
    std::function<void(const std::string &)> ShowMessage;

private:
    bool realPlayerUsable();
    void makeEngine(char format);
    void engineState(TPlayer *sender, int state);

    QWidget *panel_;
    QPointer<TPlayer> engine_;
    std::optional<EngineKind> engineKind_;
    char format_ = '0';
    long long startMs_ = 0;
    bool running_ = false;
    bool realPlayerChecked_ = false;
    bool waitCursor_ = false;
};

} // namespace ferlio
