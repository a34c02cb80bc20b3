#pragma once

// The X server going away under the running program (the desktop session ends, the server
// crashes). Qt's X connection ends the process with exit(1) the moment its event loop finds the
// connection broken, right after a warning, with no event and no quit on the way. This object
// hooks that warning through Qt's message handler and, when the application's X connection has
// really broken, calls onLost once, in the main thread, before Qt ends the process, so that the
// program can shut down and save first. onLost runs inside Qt's event processing with the display
// gone: it must not run an event loop of its own. One object at a time; every message still
// reaches the handler that was there before, which comes back on destruction.

#include <functional>

namespace platform {

class DisplayLoss {
public:
    explicit DisplayLoss(std::function<void()> onLost);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss &) = delete;
    DisplayLoss &operator=(const DisplayLoss &) = delete;
};

} // namespace platform
