#pragma once

// Held by a walk that processes pending messages (merge, find): meanwhile structural commands do
// nothing, and a LoadTree asked for runs once the last guard goes.

#include "channels/playlist_tree_commands.h"

namespace ferlio {

class PlaylistTreeCommands::BusyGuard {
public:
    explicit BusyGuard(PlaylistTreeCommands &owner) : owner_(owner) { ++owner_.busy_; }
    ~BusyGuard()
    {
        if (--owner_.busy_ == 0 && owner_.deferredLoad_) {
            auto [root, select] = *owner_.deferredLoad_;
            owner_.deferredLoad_.reset();
            owner_.LoadTree(root, select);
        }
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    PlaylistTreeCommands &owner_;
};

} // namespace ferlio
