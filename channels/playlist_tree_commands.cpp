#include "channels/playlist_tree_commands.h"

#include "channels/channel_tools.h"
#include "foundation/shared_routines.h"

namespace ferlio {

namespace {

constexpr const char *kUpdateSuffix = "......";
constexpr int kLastSystemId = 100000;

ChannelNode *topOf(ChannelNode *node)
{
    while (node && node->parent && !node->isTopLevel())
        node = node->parent;
    return node && node->parent ? node : nullptr;
}

const ChannelNode *topOf(const ChannelNode *node)
{
    return topOf(const_cast<ChannelNode *>(node));
}

} // namespace

PlaylistTreeCommands::PlaylistTreeCommands(ChannelTree &tree, PlaylistHost &host)
    : QObject(&tree), tree_(tree), host_(host)
{
    connect(&Model(), &ChannelTreeModel::NodeRemoving, this, &PlaylistTreeCommands::forget);
    connect(&Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { forget(Model().root()); });
}

void PlaylistTreeCommands::forget(ChannelNode *node)
{
    auto gone = [node](ChannelNode *&held) {
        if (held && held->isInside(node))
            held = nullptr;
    };
    if (clipboard_ && clipboard_->isInside(node))
        cutFlag_ = false;
    gone(clipboard_);
    gone(findHit_);
    gone(updateNode_);
    // A walk that processes messages must not go on over nodes that went meanwhile.
    for (ChannelNode *walked : walkRoots_) {
        if (walked && (walked->isInside(node) || node->isInside(walked))) {
            walkBroken_ = true;
            cancel_ = true;
        }
    }
}

bool PlaylistTreeCommands::IsInFixedGroup(const ChannelNode *node) const
{
    const ChannelNode *top = topOf(node);
    return top && IsFixedGroupKey(GetNodeKey(top));
}

bool PlaylistTreeCommands::IsEditableNode(const ChannelNode *node) const
{
    const ChannelNode *top = topOf(node);
    if (!top)
        return false;
    int key = GetNodeKey(top);
    return key < -100 || (!node->isTopLevel() && key >= -99 && key <= -51);
}

bool PlaylistTreeCommands::held(const ChannelNode *node) const
{
    return host_.ToolHoldsNode(node) || (tools_ && tools_->HoldsNode(node));
}

bool PlaylistTreeCommands::CanRemoveNode(const ChannelNode *node) const
{
    return IsEditableNode(node) && !held(node);
}

void PlaylistTreeCommands::loadGroupOf(ChannelNode *node)
{
    tree_.EnsureGroupLoaded(topOf(node));
}

int PlaylistTreeCommands::LoadTree(int rootIndex, int selectIndex)
{
    if (busy_ > 0) {
        deferredLoad_ = {rootIndex, selectIndex};
        return -1;
    }
    return tree_.LoadTree(rootIndex, selectIndex);
}

void PlaylistTreeCommands::ManualUpdateData(ChannelNode *node, const std::string &url)
{
    if (!node)
        node = tree_.FindGroupByKey(TreeKey::ManualUpdate);
    updateNode_ = node;
    if (!node || node->caption.find(kUpdateSuffix) != std::string::npos)
        return;
    std::string location = url;
    // Cancel ends here even when a location was handed in.
    if (!host_.ExecUpdateDataDialog(location) || location.empty())
        return;
    node->caption += kUpdateSuffix;
    Model().NodeChanged(node);
    host_.DownloadPackage(location);
}

void PlaylistTreeCommands::ClearUpdateSuffix()
{
    ChannelNode *node = updateNode_ ? updateNode_ : tree_.FindGroupByKey(TreeKey::ManualUpdate);
    if (!node)
        return;
    node->caption = ReplaceAll(node->caption, kUpdateSuffix, "");
    Model().NodeChanged(node);
}

void PlaylistTreeCommands::SyncSelection()
{
    ChannelNode *selected = View().Selected();
    if (!selected)
        return;
    if (!IsChannelNode(selected)) {
        if (IsEditableNode(selected) && dialogs_.setGroupInput)
            dialogs_.setGroupInput(selected->caption);
        return;
    }
    std::string text = std::to_string(selected->value) + "-" + selected->caption;
    if (dialogs_.setChannelName)
        dialogs_.setChannelName(text);
    host_.SetTaskEditorName(text);
    if (tools_)
        tools_->LoadEditorRecord(selected->value, selected->value <= kLastSystemId);
}

void PlaylistTreeCommands::ExpandSubtree(ChannelNode *node, bool expand)
{
    if (!node)
        return;
    if (expand) {
        loadGroupOf(node);
        View().expandRecursively(Model().indexOf(node));
        return;
    }
    for (ChannelNode *n = node; n && n->isInside(node); n = ChannelTreeModel::Next(n))
        View().SetExpanded(n, false);
}

void PlaylistTreeCommands::ExpandAll(bool expand)
{
    if (expand) {
        tree_.LoadAllGroups();
        View().expandAll();
    } else {
        View().collapseAll();
    }
}

} // namespace ferlio
