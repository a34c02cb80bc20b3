#pragma once

// When the playback controller plays a dropped channel again: User.ini [Options] Reconnect, RetryNum and
// RetryDelay. The main window's settings own the one copy; the controller reads it through its
// host each time a channel fails.

namespace ferlio {

struct ReconnectSettings {
    bool Reconnect = true;
    int RetryNum = 99;  // 0 or less: no limit
    int RetryDelay = 3; // seconds; 0 or less: no replay
};

} // namespace ferlio
