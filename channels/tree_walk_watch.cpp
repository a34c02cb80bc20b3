#include "channels/tree_walk_watch.h"

namespace ferlio {

TreeWalkWatch::TreeWalkWatch(ChannelTreeModel &model)
{
    removing_ = QObject::connect(&model, &ChannelTreeModel::NodeRemoving, [this](ChannelNode *gone) {
        for (ChannelNode *node : watched_)
            if (node && (node->isInside(gone) || gone->isInside(node)))
                broken_ = true;
    });
    reset_ = QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [this] { broken_ = true; });
}

TreeWalkWatch::~TreeWalkWatch()
{
    QObject::disconnect(removing_);
    QObject::disconnect(reset_);
}

} // namespace ferlio
