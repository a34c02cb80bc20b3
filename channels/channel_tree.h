#pragma once

// The channel tree's files and groups, kept for the playlist window that owns the tree view:
// loading the top-level files and each group's file when it is first needed, saving what changed,
// migrating the old single tree file, the recently played and favourites groups and the number
// buttons' group. Files lie in the current data folder (GetDataPath). A group file name must be a
// plain file name inside that folder; any other name gives the group no file (never read, written
// or deleted). Missing files give empty groups; read failures are swallowed with a log line, and a
// file that cannot be written is said once (tellSaveFailure). Main thread only.

#include "channels/radio_tree_view.h"

#include <QObject>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace ferlio {

class ChannelTree : public QObject {
    Q_OBJECT
public:
    explicit ChannelTree(TRadioTreeView &view);

    TRadioTreeView &View() { return view_; }
    ChannelTreeModel &Model() { return view_.Model(); }

    // Language text 145, the caption of the manual data-update node (language "chs" only).
    void SetManualUpdateCaption(std::string caption) { manualUpdateCaption_ = std::move(caption); }

    void LoadTreeFiles();
    void SaveTreeFiles();
    void MigrateTreeFile();
    void LoadGroup(ChannelNode *node);
    void EnsureGroupLoaded(ChannelNode *node);
    void LoadAllGroups();
    void SaveGroup(ChannelNode *node);
    // The node count; the tree is enabled only when it holds nodes.
    int LoadTree(int rootIndex, int selectIndex);
    void SaveTree();
    ChannelNode *FindGroupByKey(int key);
    std::string NewUserTreeFileName() const;
    // The full path of a group's file, or nothing when its name is not a plain file name.
    std::optional<std::string> GroupFilePath(const ChannelNode *group) const;

    void AddToRecent(ChannelNode *node);
    void AddFavorite(ChannelNode *node);
    void RemoveFavorite(ChannelNode *node);
    // Calls bind(i, channel id, caption) for the first ten children of the number-button group.
    void BindChannelLabels(const std::function<void(int index, int id, const std::string &caption)> &bind);

    // Copy and delete as the tree commands do them.
    ChannelNode *CopyNode(ChannelNode *source, ChannelNode *target);
    void DeleteNode(ChannelNode *node);
    // The playing node as (index among the top-level nodes, absolute index when only its group is
    // loaded); (0, 0) without one.
    void GetPlayingPosition(int &rootIndex, int &selectIndex) const;
    int NextTopImageIndex() const;

    ChannelNode *PlayingNode() const { return playingNode_; }
    void SetPlayingNode(ChannelNode *node) { playingNode_ = node; }

    // Says on screen that a tree or group file cannot be saved; called once per tree, later
    // failures only go to the log. Unset: the log only.
    std::function<void(const std::string &text)> tellSaveFailure;

    bool treeModified = false;
    bool recentChanged = false;
    bool favoritesChanged = false;
    bool treeChanged = false;
    std::deque<std::string> deletedGroupFiles;

private:
    bool WillSaveGroup(const ChannelNode *group) const;
    void saveFailed(const std::string &file);
    void SeparateSharedGroupFiles();
    void nodeRemoving(ChannelNode *node);
    std::unique_ptr<ChannelNode> cloneForCopy(const ChannelNode *source, bool asTopLevel) const;

    TRadioTreeView &view_;
    std::string manualUpdateCaption_ = "Manually update data";
    ChannelNode *playingNode_ = nullptr;
    bool saveFailureTold_ = false;
};

} // namespace ferlio
