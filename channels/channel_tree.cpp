#include "channels/channel_tree.h"

#include "channels/table_file.h"
#include "channels/tree_lines.h"
#include "foundation/app_paths.h"
#include "foundation/lang_messages.h"
#include "foundation/log.h"
#include "platform/fs/files.h"

#include <QGuiApplication>
#include <cstdio>
#include <strings.h>

namespace ferlio {

namespace {

constexpr size_t kMaxRecent = 100;

class HourglassCursor {
public:
    HourglassCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourglassCursor() { QGuiApplication::restoreOverrideCursor(); }
    HourglassCursor(const HourglassCursor &) = delete;
    HourglassCursor &operator=(const HourglassCursor &) = delete;
};

// Group files come from shipped packages and hand edits: only a plain name inside the data folder
// may be read, overwritten or deleted.
bool isPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool sameName(const std::string &a, const std::string &b);

// The tree files and the channel tables share the data folder with the group files: a group
// naming one of them (a package's tree can) would overwrite or delete it.
bool isOwnDataFile(const std::string &name)
{
    auto base = [](const std::string &path) { return path.substr(path.find_last_of('/') + 1); };
    auto stem = [](const std::string &file) { return file.substr(0, file.find_last_of('.')); };
    std::vector<std::string> own = {"tree.dat", "treesys.dat", "treeuser.dat", kShippedGroupsFile};
    for (const std::string &table : {base(GetSysDataFile()), base(GetUserDataFile())})
        for (const char *ext : {"", ".idp", ".idi", ".jnl"})
            own.push_back(*ext ? stem(table) + ext : table);
    for (const std::string &file : own)
        if (sameName(name, file))
            return true;
    return false;
}

bool isGroupFileName(const std::string &name)
{
    return isPlainFileName(name) && !isOwnDataFile(name);
}

std::string groupFileOf(const ChannelNode *group)
{
    std::string rest;
    GetNodeKeyAndRest(group, rest);
    return rest;
}

bool sameName(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::unique_ptr<ChannelNode> cloneSubtree(const ChannelNode *source)
{
    auto copy = std::make_unique<ChannelNode>();
    copy->caption = source->caption;
    copy->imageIndex = source->imageIndex;
    copy->selectedIndex = source->selectedIndex;
    copy->stateIndex = source->stateIndex;
    copy->text = source->text;
    copy->value = source->value;
    copy->hasChildrenFlag = source->hasChildrenFlag;
    for (const auto &child : source->children) {
        auto childCopy = cloneSubtree(child.get());
        childCopy->parent = copy.get();
        copy->children.push_back(std::move(childCopy));
    }
    return copy;
}

ChannelNode *topLevelOf(ChannelNode *node)
{
    while (node && node->parent && !node->isTopLevel())
        node = node->parent;
    return node;
}

} // namespace

ChannelTree::ChannelTree(TRadioTreeView &view) : QObject(&view), view_(view)
{
    connect(&Model(), &ChannelTreeModel::NodeRemoving, this, &ChannelTree::nodeRemoving);
    connect(&Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { playingNode_ = nullptr; });
    connect(&view_, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        ChannelNode *node = Model().nodeOf(index);
        if (node && node->isTopLevel())
            EnsureGroupLoaded(node);
    });
}

std::optional<std::string> ChannelTree::GroupFilePath(const ChannelNode *group) const
{
    std::string name = groupFileOf(group);
    if (!isGroupFileName(name))
        return std::nullopt;
    std::string folder = GetDataPath();
    std::string path = folder + name;
    if (!FileExists(path)) {
        // Packages unzipped elsewhere may differ in letter case.
        if (std::optional<std::string> found = platform::findFileNoCase(folder, name))
            return *found;
    }
    return path;
}

void ChannelTree::LoadTreeFiles()
{
    std::string folder = GetDataPath();
    std::vector<std::string> lines = ReadTreeLines(folder + "treesys.dat");
    for (std::string &line : ReadTreeLines(folder + "treeuser.dat"))
        lines.push_back(std::move(line));
    if (CurLanguage() == "chs")
        lines.push_back("11/-1/-96/" + manualUpdateCaption_ + "=");
    view_.LoadTopLevel(lines);
}

void ChannelTree::SaveTreeFiles()
{
    std::vector<std::string> lines;
    view_.SaveTopLevel(lines);
    std::vector<std::string> systemLines;
    std::vector<std::string> userLines;
    for (const std::string &line : lines) {
        int key = TopLevelLineKey(line, TreeKey::NewUserGroup);
        if (key < -100)
            userLines.push_back(line);
        else if (key != TreeKey::ManualUpdate)
            systemLines.push_back(line);
    }
    std::string folder = GetDataPath();
    for (const auto &[file, fileLines] :
         {std::pair {"treesys.dat", &systemLines}, {"treeuser.dat", &userLines}})
        if (!WriteTreeLines(folder + file, *fileLines))
            saveFailed(folder + file);
}

void ChannelTree::saveFailed(const std::string &file)
{
    WriteLog("The channel tree cannot be saved to " + file, true);
    // A read-only data folder is said at start, once for all files.
    if (saveFailureTold_ || !tellSaveFailure || !platform::folderWritable(GetDataPath()))
        return;
    saveFailureTold_ = true;
    tellSaveFailure(LangMessage("TreeSaveFailed",
                                "The channel groups cannot be saved to %s. Changes to the groups are lost "
                                "when Ferlio ends until the file can be written.",
                                {file}));
}

void ChannelTree::MigrateTreeFile()
{
    std::string folder = GetDataPath();
    std::string old = folder + "tree.dat";
    if (!FileExists(old))
        return;
    std::string userFile = folder + "treeuser.dat";
    if (FileExists(folder + "treesys.dat")) {
        // User groups made since the old file was written stay: the old ones are only added.
        std::vector<std::string> userLines = ReadTreeLines(userFile);
        size_t known = userLines.size();
        for (const std::string &line : ReadTreeLines(old)) {
            if (TopLevelLineKey(line, TreeKey::NewUserGroup) >= -100)
                continue;
            bool present = false;
            for (size_t i = 0; i < known && !present; ++i)
                present = sameName(TopLevelLineFile(userLines[i]), TopLevelLineFile(line));
            if (!present)
                userLines.push_back(line);
        }
        if (userLines.size() > known && !WriteTreeLines(userFile, userLines))
            return;
        std::remove(old.c_str());
        return;
    }
    std::optional<std::string> bytes = platform::readFile(old);
    if (bytes && platform::writeFileAtomically(folder + "treesys.dat", *bytes))
        std::remove(old.c_str());
}

void ChannelTree::LoadGroup(ChannelNode *node)
{
    if (!node || !node->isTopLevel())
        return;
    std::optional<std::string> path = GroupFilePath(node);
    if (path && FileExists(*path)) {
        HourglassCursor hourglass;
        view_.LoadSubtreeFromFile(*path, node);
    }
    node->hasChildrenFlag = !node->children.empty();
    Model().NodeChanged(node);
    treeChanged = true;
}

void ChannelTree::EnsureGroupLoaded(ChannelNode *node)
{
    if (node && node->isTopLevel() && node->hasChildrenFlag && node->children.empty())
        LoadGroup(node);
}

void ChannelTree::LoadAllGroups()
{
    for (int i = 0; i < Model().TopCount(); ++i)
        if (Model().Top(i)->children.empty())
            LoadGroup(Model().Top(i));
}

void ChannelTree::SaveGroup(ChannelNode *node)
{
    if (std::optional<std::string> path = GroupFilePath(node); path && !view_.SaveSubtreeToFile(*path, node))
        saveFailed(*path);
}

bool ChannelTree::WillSaveGroup(const ChannelNode *group) const
{
    const int key = GetNodeKey(group);
    const bool unloaded = group->hasChildrenFlag && group->children.empty();
    return (key == TreeKey::Recent && recentChanged) || (key == TreeKey::Favorites && favoritesChanged) ||
           (treeModified && !IsFixedGroupKey(key) && !unloaded);
}

void ChannelTree::SeparateSharedGroupFiles()
{
    // Two groups naming one file would overwrite each other's entries at every save: the first keeps
    // the file, each later one gets a file of its own (a copy of the shared one when it is not saved).
    // A group naming a tree file or a table was never loaded from it and gets a file of its own.
    for (int i = 0; i < Model().TopCount(); ++i) {
        ChannelNode *group = Model().Top(i);
        const std::string name = groupFileOf(group);
        if (isPlainFileName(name) && isOwnDataFile(name)) {
            WriteLog("The group \"" + group->caption + "\" named the data file " + name +
                         "; it gets a group file of its own",
                     true);
            SetNodeKeyText(group, GetNodeKey(group), NewUserTreeFileName());
            treeModified = true;
            continue;
        }
        if (!isPlainFileName(name))
            continue;
        ChannelNode *owner = nullptr;
        for (int j = 0; j < i && !owner; ++j)
            if (sameName(groupFileOf(Model().Top(j)), name))
                owner = Model().Top(j);
        if (!owner || (!WillSaveGroup(group) && !WillSaveGroup(owner)))
            continue;
        const std::string fresh = NewUserTreeFileName();
        const std::optional<std::string> shared = GroupFilePath(group);
        if (!WillSaveGroup(group) && shared && FileExists(*shared)) {
            const std::optional<std::string> bytes = platform::readFile(*shared);
            if (!bytes || !platform::writeFileAtomically(GetDataPath() + fresh, *bytes))
                continue;
        }
        SetNodeKeyText(group, GetNodeKey(group), fresh);
        treeModified = true;
    }
}

void ChannelTree::SaveTree()
{
    SeparateSharedGroupFiles();
    if (treeModified) {
        SaveTreeFiles();
        for (const std::string &name : deletedGroupFiles) {
            bool inUse = false;
            for (int i = 0; i < Model().TopCount() && !inUse; ++i)
                inUse = sameName(groupFileOf(Model().Top(i)), name);
            if (!inUse && isGroupFileName(name))
                std::remove((GetDataPath() + name).c_str());
        }
        deletedGroupFiles.clear();
    }
    for (int i = 0; i < Model().TopCount(); ++i)
        if (WillSaveGroup(Model().Top(i)))
            SaveGroup(Model().Top(i));
    treeModified = recentChanged = favoritesChanged = false;
}

int ChannelTree::LoadTree(int rootIndex, int selectIndex)
{
    playingNode_ = nullptr;
    Model().Clear();
    LoadTreeFiles();
    if (ChannelNode *root = rootIndex < Model().TopCount() ? Model().NodeAt(rootIndex) : nullptr) {
        LoadGroup(root);
        ChannelNode *selected = Model().NodeAt(selectIndex);
        if (IsChannelNode(selected)) {
            playingNode_ = selected;
            for (ChannelNode *p = selected->parent; p && p->parent; p = p->parent)
                view_.SetExpanded(p, true);
            view_.Select(selected);
            view_.SetExpanded(selected, true);
        }
    }
    int count = Model().Count();
    view_.setEnabled(count > 0);
    return count;
}

void ChannelTree::GetPlayingPosition(int &rootIndex, int &selectIndex) const
{
    rootIndex = selectIndex = 0;
    if (!playingNode_)
        return;
    ChannelNode *top = topLevelOf(playingNode_);
    rootIndex = top->row();
    int before = 0;
    for (ChannelNode *n = ChannelTreeModel::Next(top); n && n != playingNode_; n = ChannelTreeModel::Next(n))
        ++before;
    selectIndex = rootIndex + 1 + before;
}

ChannelNode *ChannelTree::FindGroupByKey(int key)
{
    for (int i = 0; i < Model().TopCount(); ++i)
        if (GetNodeKey(Model().Top(i)) == key)
            return Model().Top(i);
    return nullptr;
}

std::string ChannelTree::NewUserTreeFileName() const
{
    const ChannelTreeModel &model = view_.Model();
    for (int n = 1;; ++n) {
        std::string name = "tree_user" + std::to_string(n) + ".dat";
        bool used = false;
        for (const auto &top : model.root()->children)
            used = used || sameName(groupFileOf(top.get()), name);
        if (!used)
            return name;
    }
}

int ChannelTree::NextTopImageIndex() const
{
    int highest = -1;
    for (const auto &top : view_.Model().root()->children)
        highest = std::max(highest, top->imageIndex);
    int images = view_.Model().ImageCount();
    return images > 0 ? std::min(highest + 1, images - 1) : highest + 1;
}

void ChannelTree::AddToRecent(ChannelNode *node)
{
    ChannelNode *recent = FindGroupByKey(TreeKey::Recent);
    if (!IsChannelNode(node) || !recent || node->isInside(recent))
        return;
    // Loaded first, so that the file's entries are kept and a replayed channel moves to the top.
    EnsureGroupLoaded(recent);
    for (size_t i = recent->children.size(); i-- > 0;)
        if (recent->children[i]->value == node->value)
            Model().Remove(recent->children[i].get());
    auto copy = std::make_unique<ChannelNode>();
    copy->caption = node->caption;
    copy->value = node->value;
    copy->imageIndex = node->imageIndex;
    copy->selectedIndex = node->selectedIndex;
    copy->stateIndex = node->stateIndex;
    Model().Insert(recent, 0, std::move(copy));
    while (recent->children.size() > kMaxRecent)
        Model().Remove(recent->children.back().get());
    recentChanged = true;
}

void ChannelTree::AddFavorite(ChannelNode *node)
{
    ChannelNode *favorites = FindGroupByKey(TreeKey::Favorites);
    if (!node || !favorites || node->isInside(favorites))
        return;
    CopyNode(node, favorites);
    favoritesChanged = true;
}

void ChannelTree::RemoveFavorite(ChannelNode *node)
{
    ChannelNode *favorites = FindGroupByKey(TreeKey::Favorites);
    if (!node || !favorites || node == favorites || !node->isInside(favorites))
        return;
    DeleteNode(node);
    favoritesChanged = true;
}

void ChannelTree::BindChannelLabels(const std::function<void(int, int, const std::string &)> &bind)
{
    ChannelNode *group = FindGroupByKey(TreeKey::NumberButtons);
    if (!group)
        return;
    if (group->children.empty())
        LoadGroup(group);
    for (size_t i = 0; i < 10 && i < group->children.size(); ++i)
        bind(int(i), group->children[i]->value, group->children[i]->caption);
}

std::unique_ptr<ChannelNode> ChannelTree::cloneForCopy(const ChannelNode *source, bool asTopLevel) const
{
    std::unique_ptr<ChannelNode> copy = cloneSubtree(source);
    if (asTopLevel) {
        copy->imageIndex = NextTopImageIndex();
        SetNodeKeyText(copy.get(), TreeKey::NewUserGroup, NewUserTreeFileName());
        copy->hasChildrenFlag = !copy->children.empty();
    } else if (source->isTopLevel()) {
        copy->imageIndex = 1;
        copy->value = -1;
        copy->text.clear();
        copy->hasChildrenFlag = false;
    }
    copy->selectedIndex = copy->imageIndex;
    copy->stateIndex = -1;
    return copy;
}

ChannelNode *ChannelTree::CopyNode(ChannelNode *source, ChannelNode *target)
{
    if (!source || (target && target != source && target->isInside(source)) ||
        (target == source && view_.IsExpanded(source)))
        return nullptr;
    EnsureGroupLoaded(topLevelOf(source));
    EnsureGroupLoaded(topLevelOf(target));
    HourglassCursor hourglass;
    ChannelNode *parent = Model().root();
    int position = -1;
    bool asTopLevel = false;
    if (!target) {
        asTopLevel = true;
    } else if (IsChannelNode(target)) {
        parent = target->parent;
        position = target->row();
    } else if (IsSubGroup(target)) {
        bool inside = view_.IsExpanded(target) || target->children.empty();
        parent = inside ? target : target->parent;
        position = inside ? -1 : target->row();
    } else if (view_.IsExpanded(target) || target->children.empty() || IsChannelNode(source)) {
        parent = target;
    } else {
        asTopLevel = true;
        position = target->row();
    }
    // Copied whole before it is placed, so a node copied into itself does not copy its copy.
    return Model().Insert(parent, position, cloneForCopy(source, asTopLevel));
}

void ChannelTree::DeleteNode(ChannelNode *node)
{
    if (!node || !node->parent)
        return;
    if (node->isTopLevel())
        deletedGroupFiles.push_back(groupFileOf(node));
    Model().Remove(node);
}

void ChannelTree::nodeRemoving(ChannelNode *node)
{
    if (playingNode_ && playingNode_->isInside(node))
        playingNode_ = nullptr;
}

} // namespace ferlio
