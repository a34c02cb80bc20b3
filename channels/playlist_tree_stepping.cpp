// Channel stepping and play: the playing node, next and previous channels across groups.

#include "channels/playlist_tree_commands.h"

#include <QCoreApplication>
#include <QScrollBar>

namespace ferlio {

ChannelNode *PlaylistTreeCommands::nextLoading(ChannelNode *node)
{
    if (node->isTopLevel())
        tree_.EnsureGroupLoaded(node);
    return ChannelTreeModel::Next(node);
}

// The node before node in pre-order; a group reached from below is read first, so that its
// channels are not passed over.
ChannelNode *PlaylistTreeCommands::previousLoading(ChannelNode *node)
{
    if (!node->parent)
        return nullptr;
    int row = node->row();
    if (row == 0)
        return node->parent->parent ? node->parent : nullptr;
    ChannelNode *n = node->parent->children[size_t(row) - 1].get();
    for (;;) {
        if (n->isTopLevel())
            tree_.EnsureGroupLoaded(n);
        if (n->children.empty())
            return n;
        n = n->children.back().get();
    }
}

ChannelNode *PlaylistTreeCommands::lastNode()
{
    ChannelNode *n = Model().Top(Model().TopCount() - 1);
    while (n && !n->children.empty())
        n = n->children.back().get();
    return n;
}

int PlaylistTreeCommands::StepChannel(int mode)
{
    TRadioTreeView &view = View();
    ChannelNode *playing = tree_.PlayingNode();
    ChannelNode *target = nullptr;
    auto expandParent = [&view](ChannelNode *n) {
        if (n && n->parent && n->parent->parent)
            view.SetExpanded(n->parent, true);
    };
    if (mode == 0) {
        target = view.Selected();
    } else if (mode == 1) {
        auto walk = [&](ChannelNode *n) -> ChannelNode * {
            for (; n; n = nextLoading(n)) {
                if (n->isTopLevel())
                    tree_.EnsureGroupLoaded(n);
                if (IsChannelNode(n)) {
                    expandParent(n);
                    return n;
                }
                view.SetExpanded(n, true);
            }
            return nullptr;
        };
        ChannelNode *first = Model().Top(0);
        bool fromFirst = !playing || playing == lastNode();
        ChannelNode *start = first;
        if (fromFirst) {
            view.scrollToTop();
        } else if (IsChannelNode(playing)) {
            start = nextLoading(playing);
        } else {
            loadGroupOf(playing);
            view.SetExpanded(playing, true);
            start = playing;
        }
        target = walk(start);
        // Empty groups after the last channel must not stop the wrap.
        if (!target && !fromFirst)
            target = walk(first);
    } else if (mode == 2) {
        auto walk = [&](ChannelNode *n) -> ChannelNode * {
            for (; n; n = previousLoading(n)) {
                if (IsChannelNode(n)) {
                    expandParent(n);
                    return n;
                }
                view.SetExpanded(n, true);
                scrollLines(-1);
            }
            return nullptr;
        };
        auto fromEnd = [&]() -> ChannelNode * {
            ChannelNode *last = Model().Top(Model().TopCount() - 1);
            if (!last)
                return nullptr;
            tree_.EnsureGroupLoaded(last);
            last = lastNode();
            expandParent(last);
            view.scrollToBottom();
            return last;
        };
        bool fromLast = !playing || playing == Model().Top(0);
        ChannelNode *start = nullptr;
        if (fromLast) {
            start = fromEnd();
        } else if (IsChannelNode(playing)) {
            start = previousLoading(playing);
        } else {
            loadGroupOf(playing);
            view.SetExpanded(playing, true);
            start = playing;
        }
        target = walk(start);
        if (!target && !fromLast)
            target = walk(fromEnd());
    }
    if (ChannelNode *old = tree_.PlayingNode())
        Model().NodeChanged(old);
    tree_.SetPlayingNode(target);
    if (!target || target->isTopLevel())
        return 0;
    Model().NodeChanged(target);
    int id = target->value;
    tree_.AddToRecent(target);
    scrollIntoView(target);
    return id;
}

void PlaylistTreeCommands::scrollLines(int lines)
{
    QScrollBar *bar = View().verticalScrollBar();
    bar->setValue(std::clamp(bar->value() + lines, bar->minimum(), bar->maximum()));
}

void PlaylistTreeCommands::scrollIntoView(ChannelNode *node)
{
    TRadioTreeView &view = View();
    QRect rect = view.visualRect(Model().indexOf(node));
    int rowHeight = rect.height();
    if (rowHeight <= 0)
        return;
    int height = view.viewport()->height();
    int half = height / rowHeight / 2;
    if (rect.bottom() > height)
        scrollLines(half);
    else if (rect.top() < 0)
        scrollLines(-half);
}

int PlaylistTreeCommands::MoveNext(int id)
{
    int result = -1;
    if (treeShown_ && id >= 0)
        result = StepChannel(1);
    else
        host_.MusicNext();
    QCoreApplication::processEvents();
    return result;
}

int PlaylistTreeCommands::MovePrevious()
{
    try {
        if (treeShown_)
            return StepChannel(2);
        host_.MusicPrevious();
    } catch (...) {
    }
    return -1;
}

void PlaylistTreeCommands::PlaySelected(const ChannelNode *nodeUnderMouse, bool notify)
{
    ChannelNode *selected = View().Selected();
    if (Model().TopCount() == 0 || !selected)
        return;
    if (notify)
        host_.UserPlayNotify();
    if (nodeUnderMouse != selected)
        return;
    if (selected->isTopLevel() && GetNodeKey(selected) == TreeKey::ManualUpdate) {
        ManualUpdateData(nullptr, {});
    } else if (IsChannelNode(selected)) {
        int id = StepChannel(0);
        host_.PlayChannel(id);
    }
}

} // namespace ferlio
