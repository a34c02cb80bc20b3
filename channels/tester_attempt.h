#pragma once

// One try of one stream location by the channel tester or the channel editor's check: the location's
// no-video requests are removed, a "->" web page is split off, the engine code is settled (the
// location classifier for '0'), and a silent engine of the right kind on the owner's panel is
// started on it. The engine stays for the next attempt of the same kind. Engine states reach
// OnState in the main thread; states posted for an earlier attempt are dropped.
//
// An attempt that cannot start (an empty location, no RealPlayer control, an engine that is not
// available) fails at once, so that the caller counts it instead of waiting for a state that never
// comes. Settling the engine may wait for a server (the windows stay responsive); a Stop or another
// start meanwhile overtakes the attempt, which then starts nothing. Main thread only.

#include "playback/engines/engine_factory.h"
#include "playback/player.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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

    enum class Outcome { Started, Failed, Overtaken };
    // Starts location with engine code format ('0' automatic).
    Outcome Start(const std::string &location, char format);
    // Stops the engine and any start still waiting; states it posts afterwards are not reported.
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
    // Raised by every Start and Stop: a start that finds it changed after its wait is overtaken.
    unsigned starts_ = 0;
    std::shared_ptr<std::atomic<bool>> asking_;
};

} // namespace ferlio
