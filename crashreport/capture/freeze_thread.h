#pragma once

// TFreezeThread: the watchdog that notices a main thread no longer answering its event loop. Every
// round it asks the probe to ping the main loop with a 50 ms wait; an answered ping is followed by
// six 50 ms sleeps, an unanswered one adds 50 ms to the silence. When the silence reaches the freeze
// time-out of the options (read every round), the main thread is stopped for a moment, its registers
// and a copy of its stack are taken, it is let go, and an EFrozenApplication naming the main thread
// is dispatched; then the count starts again. A program whose loop has never answered (no main
// window yet) is never reported. The Qt probe stops the watchdog when the application object goes.

#include <cstdint>
#include <functional>

namespace crashtrap {

class IMainLoopProbe {
public:
    virtual ~IMainLoopProbe() = default;
    virtual bool HasMainLoop() = 0;
    // True when the main loop ran a posted no-op within `milliseconds`.
    virtual bool Ping(int milliseconds) = 0;
};

// The probe of the Qt application's event loop.
IMainLoopProbe &QtMainLoopProbe();

// `timeoutSeconds` is asked every round.
void StartFreezeThread(IMainLoopProbe &probe, std::function<int()> timeoutSeconds);
void StopFreezeThread();
bool FreezeThreadRunning();
// The running watchdog has had an answer from the main loop (from then on it counts silences).
bool FreezeThreadWatching();

} // namespace crashtrap
