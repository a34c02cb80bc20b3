// The tree edits: clipboard, merge, delete, moves, groups, channels and sorting.

#include "channels/playlist_tree_commands.h"

#include "channels/playlist_tree_busy_guard.h"

#include <QGuiApplication>
#include <algorithm>

namespace ferlio {

namespace {

// The tree control's alphabetical order: letter case counts only between otherwise equal captions.
bool captionLess(const ChannelNode *a, const ChannelNode *b)
{
    QString x = QString::fromStdString(a->caption);
    QString y = QString::fromStdString(b->caption);
    int byLetters = x.compare(y, Qt::CaseInsensitive);
    if (byLetters != 0)
        return byLetters < 0;
    return x.localeAwareCompare(y) < 0;
}

} // namespace

void PlaylistTreeCommands::Cut()
{
    clipboard_ = View().Selected();
    cutFlag_ = clipboard_ != nullptr;
}

void PlaylistTreeCommands::Copy()
{
    // A copy after a cut must not make the next paste remove the copied node.
    clipboard_ = View().Selected();
    cutFlag_ = false;
}

void PlaylistTreeCommands::afterClipboardUse()
{
    if (cutFlag_ && CanRemoveNode(clipboard_))
        DeleteNode(clipboard_);
    cutFlag_ = false;
    tree_.treeModified = true;
}

void PlaylistTreeCommands::Paste()
{
    ChannelNode *selected = View().Selected();
    if (busy_ > 0 || !clipboard_ || IsInFixedGroup(selected))
        return;
    ChannelNode *copy = tree_.CopyNode(clipboard_, selected);
    if (!copy)
        return;
    afterClipboardUse();
    View().Select(copy);
}

void PlaylistTreeCommands::Merge()
{
    ChannelNode *selected = View().Selected();
    if (busy_ > 0 || !clipboard_ || !selected || IsChannelNode(selected) || IsInFixedGroup(selected))
        return;
    if (MergeNode(clipboard_, selected))
        afterClipboardUse();
}

bool PlaylistTreeCommands::MergeNode(ChannelNode *source, ChannelNode *target)
{
    if (busy_ > 0 || !source || !target || target->isInside(source) || IsChannelNode(target))
        return false;
    loadGroupOf(source);
    loadGroupOf(target);
    BusyGuard busy(*this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    cancel_ = false;
    walkBroken_ = false;
    walkRoots_ = {source, target};
    std::function<bool(ChannelNode *, ChannelNode *)> merge = [&](ChannelNode *from, ChannelNode *into) {
        // Copies added meanwhile (a source inside the target) are not walked again.
        size_t count = from->children.size();
        for (size_t i = 0; i < count && i < from->children.size(); ++i) {
            ChannelNode *child = from->children[i].get();
            ChannelNode *match = nullptr;
            for (const auto &existing : into->children)
                if (existing->value == child->value && existing->caption == child->caption)
                    match = existing.get();
            if (!match) {
                auto copy = std::make_unique<ChannelNode>();
                copy->caption = child->caption;
                copy->imageIndex = child->imageIndex;
                copy->selectedIndex = child->imageIndex;
                copy->stateIndex = child->stateIndex;
                copy->value = child->value;
                match = Model().Insert(into, -1, std::move(copy));
            }
            QCoreApplication::processEvents();
            if (cancel_ || walkBroken_)
                return false;
            if (!merge(child, match))
                return false;
        }
        return true;
    };
    bool done = merge(source, target);
    walkRoots_.clear();
    cancel_ = false;
    QGuiApplication::restoreOverrideCursor();
    if (!walkBroken_)
        tree_.treeModified = true;
    return done;
}

void PlaylistTreeCommands::DeleteNode(ChannelNode *node)
{
    if (busy_ > 0 || !node || !node->parent)
        return;
    tree_.DeleteNode(node);
    SyncSelection();
}

void PlaylistTreeCommands::DeleteSelected()
{
    ChannelNode *selected = View().Selected();
    if (Model().TopCount() == 0 || busy_ > 0 || !CanRemoveNode(selected))
        return;
    DeleteNode(selected);
    tree_.treeModified = true;
}

bool PlaylistTreeCommands::DropNode(ChannelNode *dragged, ChannelNode *target)
{
    if (busy_ > 0 || !dragged || !dragged->parent || (target && target->isInside(dragged)) || held(dragged))
        return false;
    ChannelNode *root = Model().root();
    if (!target) {
        if (dragged->isTopLevel()) {
            Model().Move(dragged, root, -1);
        } else {
            // Only a group can stand at the top level: a sub-group becomes a user group.
            if (IsChannelNode(dragged) || IsInFixedGroup(dragged))
                return false;
            int image = tree_.NextTopImageIndex();
            std::string file = tree_.NewUserTreeFileName();
            Model().Move(dragged, root, -1);
            dragged->imageIndex = dragged->selectedIndex = image;
            SetNodeKeyText(dragged, TreeKey::NewUserGroup, file);
            dragged->hasChildrenFlag = !dragged->children.empty();
            Model().NodeChanged(dragged);
        }
    } else if (!dragged->isTopLevel()) {
        if (IsInFixedGroup(dragged) || IsInFixedGroup(target))
            return false;
        loadGroupOf(dragged);
        loadGroupOf(target);
        if (IsChannelNode(target))
            Model().Move(dragged, target->parent, target->row());
        else if (IsSubGroup(target) && !target->children.empty() && !View().IsExpanded(target))
            Model().Move(dragged, target->parent, target->row());
        else
            Model().Move(dragged, target, -1);
    } else {
        if (!target->isTopLevel())
            return false;
        Model().Move(dragged, root, target->row());
    }
    tree_.treeModified = true;
    return true;
}

void PlaylistTreeCommands::AddGroup(const std::string &caption)
{
    ChannelNode *selected = View().Selected();
    if (busy_ > 0 || IsInFixedGroup(selected))
        return;
    auto node = std::make_unique<ChannelNode>();
    node->caption = caption;
    node->stateIndex = -1;
    bool flagged = selected && (selected->hasChildrenFlag || !selected->children.empty());
    if (selected && (!selected->isTopLevel() || !flagged || View().IsExpanded(selected))) {
        loadGroupOf(selected);
        node->imageIndex = node->selectedIndex = 1;
        node->value = -1;
        if (IsChannelNode(selected) || (!selected->children.empty() && !View().IsExpanded(selected))) {
            Model().Insert(selected->parent, selected->row(), std::move(node));
        } else {
            bool empty = selected->children.empty();
            ChannelNode *added = Model().Insert(selected, -1, std::move(node));
            if (empty)
                View().Select(added);
        }
    } else {
        node->imageIndex = node->selectedIndex = tree_.NextTopImageIndex();
        SetNodeKeyText(node.get(), TreeKey::NewUserGroup, tree_.NewUserTreeFileName());
        Model().Insert(Model().root(), selected ? selected->row() : -1, std::move(node));
    }
    tree_.treeModified = true;
}

void PlaylistTreeCommands::RenameGroup(const std::string &caption)
{
    ChannelNode *selected = View().Selected();
    if (!IsEditableNode(selected) || IsChannelNode(selected))
        return;
    selected->caption = caption;
    Model().NodeChanged(selected);
    tree_.treeModified = true;
}

bool PlaylistTreeCommands::AddChannel(int id, const std::string &caption)
{
    ChannelNode *selected = View().Selected();
    if (busy_ > 0 || !selected || IsInFixedGroup(selected))
        return false;
    ChannelNode *parent = IsChannelNode(selected) ? selected->parent : selected;
    loadGroupOf(parent);
    // The same channel under the same name is not added twice beside itself.
    for (const auto &sibling : parent->children)
        if (sibling->value == id && sibling->caption == caption)
            return false;
    auto node = std::make_unique<ChannelNode>();
    node->caption = caption;
    node->imageIndex = node->selectedIndex = 0;
    node->stateIndex = -1;
    node->value = id;
    ChannelNode *added = IsChannelNode(selected) ? Model().Insert(parent, selected->row(), std::move(node))
                                                 : Model().Insert(parent, -1, std::move(node));
    View().Select(added);
    tree_.treeModified = true;
    tree_.SaveTree();
    return true;
}

void PlaylistTreeCommands::RenameChannel(int id, const std::string &caption)
{
    if (id < 0)
        return;
    for (int i = 0; i < Model().TopCount(); ++i)
        if (!IsFixedGroupKey(GetNodeKey(Model().Top(i))))
            tree_.EnsureGroupLoaded(Model().Top(i));
    for (ChannelNode *n = ChannelTreeModel::Next(Model().root()); n; n = ChannelTreeModel::Next(n)) {
        if (!n->isTopLevel() && n->value == id) {
            n->caption = caption;
            Model().NodeChanged(n);
        }
    }
    tree_.treeModified = true;
    tree_.SaveTree();
}

void PlaylistTreeCommands::DeleteChannel(int id)
{
    if (busy_ > 0 || id < 0)
        return;
    std::vector<ChannelNode *> doomed;
    for (int i = 0; i < Model().TopCount(); ++i) {
        ChannelNode *top = Model().Top(i);
        if (IsFixedGroupKey(GetNodeKey(top)))
            continue;
        tree_.EnsureGroupLoaded(top);
        for (ChannelNode *n = ChannelTreeModel::Next(top); n && n->isInside(top);
             n = ChannelTreeModel::Next(n))
            if (n->value == id && !held(n))
                doomed.push_back(n);
    }
    for (ChannelNode *n : doomed)
        Model().Remove(n);
    if (!doomed.empty())
        tree_.treeModified = true;
    tree_.SaveTree();
}

void PlaylistTreeCommands::sortLevel(ChannelNode *parent, bool recursive)
{
    std::vector<ChannelNode *> order;
    for (const auto &child : parent->children)
        order.push_back(child.get());
    std::stable_sort(order.begin(), order.end(), captionLess);
    for (size_t i = 0; i < order.size(); ++i)
        Model().Move(order[i], parent, int(i));
    if (recursive)
        for (ChannelNode *child : order)
            sortLevel(child, true);
}

void PlaylistTreeCommands::SortChildren(ChannelNode *node)
{
    if (busy_ > 0 || !node)
        return;
    loadGroupOf(node);
    sortLevel(node, false);
    if (!IsInFixedGroup(node))
        tree_.treeModified = true;
}

void PlaylistTreeCommands::SortSubtree(ChannelNode *node)
{
    if (busy_ > 0 || !node)
        return;
    loadGroupOf(node);
    sortLevel(node, true);
}

void PlaylistTreeCommands::SortAll()
{
    if (busy_ > 0)
        return;
    sortLevel(Model().root(), true);
    if (!IsInFixedGroup(View().Selected()))
        tree_.treeModified = true;
}

} // namespace ferlio
