#include "channels/playlist_tree_commands.h"

#include "channels/channel_tools.h"
#include "foundation/lang_strings.h"
#include "foundation/open_url.h"
#include "foundation/shared_routines.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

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

QString upper(const std::string &text)
{
    return QString::fromStdString(text).toUpper();
}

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

std::string trimmed(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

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

int PlaylistTreeCommands::LoadTree(int rootIndex, int selectIndex)
{
    if (busy_ > 0) {
        deferredLoad_ = {rootIndex, selectIndex};
        return -1;
    }
    return tree_.LoadTree(rootIndex, selectIndex);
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

void PlaylistTreeCommands::BuildTreeMenu(QMenu &menu, const std::function<void(int)> &onClick)
{
    if (!tree_.treeChanged && !tree_.treeModified && !menu.isEmpty())
        return;
    menu.clear();
    tree_.treeChanged = false;
    std::function<void(QMenu &, const ChannelNode *)> add = [&](QMenu &into, const ChannelNode *node) {
        QString caption = QString::fromStdString(node->caption);
        int tag = node->isTopLevel() ? 0 : node->value;
        QAction *action;
        if (node->children.empty()) {
            action = into.addAction(caption);
        } else {
            QMenu *sub = into.addMenu(caption);
            for (const auto &child : node->children)
                add(*sub, child.get());
            action = sub->menuAction();
        }
        action->setData(tag);
        if (IsChannelNode(node) && onClick)
            QObject::connect(action, &QAction::triggered, &menu, [onClick, tag] { onClick(tag); });
    };
    for (const auto &top : Model().root()->children)
        add(menu, top.get());
}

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

bool PlaylistTreeCommands::FindNode(const std::string &text, int direction, bool highlight, bool matchCase,
                                    int mode)
{
    if (busy_ > 0)
        return false;
    ChannelNode *selected = View().Selected();
    loadGroupOf(selected);
    QString wanted = matchCase ? QString::fromStdString(text) : upper(text);
    ChannelNode *n = nullptr;
    if (selected)
        n = direction == 1 ? nextLoading(selected) : previousLoading(selected);
    else if (direction == 1)
        n = Model().Top(0);
    else if (ChannelNode *last = Model().Top(Model().TopCount() - 1)) {
        tree_.EnsureGroupLoaded(last);
        n = lastNode();
    }
    // A reload deferred by the walk runs when this returns, after the last use of n.
    BusyGuard busy(*this);
    walkBroken_ = false;
    for (; n; n = direction == 1 ? nextLoading(n) : previousLoading(n)) {
        if (n->isTopLevel())
            tree_.EnsureGroupLoaded(n);
        QString caption = matchCase ? QString::fromStdString(n->caption) : upper(n->caption);
        if (mode == 1 ? caption == wanted : caption.contains(wanted))
            break;
        walkRoots_ = {n};
        QCoreApplication::processEvents();
        if (walkBroken_) {
            n = nullptr;
            break;
        }
    }
    walkRoots_.clear();
    if (!n)
        return false;
    for (ChannelNode *p = n->parent; p && p->parent; p = p->parent)
        View().SetExpanded(p, true);
    View().Select(n);
    View().scrollTo(Model().indexOf(n));
    if (highlight) {
        if (findHit_)
            Model().NodeChanged(findHit_);
        findHit_ = n;
        Model().NodeChanged(n);
    }
    return true;
}

void PlaylistTreeCommands::ResetFind()
{
    if (findHit_)
        Model().NodeChanged(findHit_);
    findHit_ = nullptr;
}

void PlaylistTreeCommands::FindNext()
{
    FindSettings settings;
    if (!dialogs_.findSettings || !dialogs_.findSettings(settings))
        return;
    if (!FindNode(settings.text, settings.direction, true, settings.matchCase, settings.mode))
        host_.ShowMessage(LangStrings(57) + " \"" + settings.text + "\"");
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

std::string PlaylistTreeCommands::GetChannelInfoText(const TRadioTable &table)
{
    auto line = [](int number, const std::string &value) { return LangStrings(number) + "  " + value; };
    const std::string &format = table.VFormat;
    int formatText = format == "1" || format == "3" ? 78 : format == "2" || format == "4" ? 79 : 77;
    const std::string &validity = table.VValidity;
    int validityText = 86;
    if (validity.size() == 1 && validity[0] >= '1' && validity[0] <= '4')
        validityText = 82 + (validity[0] - '1');
    std::string text;
    text += line(65, table.VRadioName) + "\r\n";
    text += line(66, table.VGenre) + "\r\n";
    text += line(67, table.VLanguage) + "\r\n";
    text += line(68, table.VCountry + " " + table.VState + " " + table.VCity) + "\r\n";
    text += line(69, LangStrings(formatText)) + "\r\n";
    text += line(70, table.VSpeed) + "\r\n";
    text += line(71, LangStrings(validityText)) + "\r\n";
    if (!table.Encry())
        text += line(72, trimmed(table.VStreamURL.substr(0, table.VStreamURL.find("||")))) + "\r\n";
    text += line(73, table.VHomepage) + "\r\n";
    text += line(74, table.VSchedule) + "\r\n";
    text += line(75, table.VProxy) + "\r\n";
    text += line(76, table.VFrequency);
    return text;
}

std::string PlaylistTreeCommands::GetChannelScheduleUrl(const ChannelNode *node)
{
    if (!IsChannelNode(node))
        return {};
    SelectTableForId(radioTable_, node->value);
    std::string url;
    if (radioTable_.Open() && radioTable_.LoadByID(node->value))
        url = radioTable_.VSchedule.empty() ? radioTable_.VHomepage : radioTable_.VSchedule;
    radioTable_.Close();
    return url;
}

void PlaylistTreeCommands::OpenProgramList()
{
    std::string url = GetChannelScheduleUrl(View().Selected());
    if (!url.empty())
        OpenURL(FixHttpURL(url));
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
