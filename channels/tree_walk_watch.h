#pragma once

// Guards a loop that processes pending messages while it holds nodes of the channel tree: when a
// node it watches, or a node above or below one, is removed meanwhile (or the whole tree is
// reloaded), Broken() turns true and the watched pointers must not be used again. Main thread only.

#include "channels/channel_tree_model.h"

#include <QMetaObject>
#include <vector>

namespace ferlio {

class TreeWalkWatch {
public:
    explicit TreeWalkWatch(ChannelTreeModel &model);
    ~TreeWalkWatch();
    TreeWalkWatch(const TreeWalkWatch &) = delete;
    TreeWalkWatch &operator=(const TreeWalkWatch &) = delete;

    void Watch(ChannelNode *node) { watched_.push_back(node); }
    bool Broken() const { return broken_; }

private:
    std::vector<ChannelNode *> watched_;
    bool broken_ = false;
    QMetaObject::Connection removing_;
    QMetaObject::Connection reset_;
};

} // namespace ferlio
