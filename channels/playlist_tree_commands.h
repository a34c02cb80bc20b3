#pragma once

// The playlist window's channel side: the playing node and channel stepping, the tree commands (cut,
// copy, paste, merge, delete, moves, groups, channels, favourites, sorting), find, the channel
// description and the tree menu copy. It owns no widget: it works on the ChannelTree and its view,
// reaches the window's dialogs through TreeDialogHooks and the other windows through a PlaylistHost.
//
// Node references held here (clipboard, find hit, update node) are forgotten when their node goes.
// Walks that process pending messages (merge, find) hold a busy guard: meanwhile structural commands
// do nothing and a LoadTree is deferred until the walk ends. Main thread only.

#include "channels/channel_tree.h"
#include "channels/find_settings.h"
#include "channels/playlist_host.h"
#include "channels/radio_table.h"

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace ferlio {

class ChannelTools;

// The window's find, group and set-channel dialogs as the commands reach them; an unset hook does
// nothing (and an unset findSettings has nothing to search for).
struct TreeDialogHooks {
    FindSettingsSource findSettings;
    // Selection synchronisation: each reaches its dialog only while it is shown.
    std::function<void(const std::string &caption)> setGroupInput;
    std::function<void(const std::string &text)> setChannelName;
};

class PlaylistTreeCommands : public QObject {
    Q_OBJECT
public:
    PlaylistTreeCommands(ChannelTree &tree, PlaylistHost &host);

    ChannelTree &Tree() { return tree_; }
    TRadioTreeView &View() { return tree_.View(); }
    ChannelTreeModel &Model() { return tree_.Model(); }

    bool IsInFixedGroup(const ChannelNode *node) const;
    bool IsEditableNode(const ChannelNode *node) const;
    bool CanRemoveNode(const ChannelNode *node) const;

    // Mode 0 the selected node, 1 the next channel, 2 the previous one; the channel id or 0.
    int StepChannel(int mode);
    // The tree shown: a channel id or 0; otherwise the music list steps and the result is -1.
    int MoveNext(int id);
    int MovePrevious();
    void SetTreeShown(bool shown) { treeShown_ = shown; }
    bool TreeShown() const { return treeShown_; }

    // LoadTree of the tree files, deferred while a walk runs (the result is then -1).
    int LoadTree(int rootIndex, int selectIndex);

    // Double click or Enter: nodeUnderMouse must be the selection; notify tells the plan list.
    void PlaySelected(const ChannelNode *nodeUnderMouse, bool notify);
    void ManualUpdateData(ChannelNode *node, const std::string &url);
    void ClearUpdateSuffix();

    void BuildTreeMenu(QMenu &menu, const std::function<void(int id)> &onClick);

    void Cut();
    void Copy();
    void Paste();
    void Merge();
    ChannelNode *ClipboardNode() const { return clipboard_; }
    bool CutFlag() const { return cutFlag_; }
    // Refused when Target is Source or inside it, or a channel node; false when refused or cancelled.
    bool MergeNode(ChannelNode *source, ChannelNode *target);
    // Esc in the tree: stops a running merge.
    void Cancel() { cancel_ = true; }
    void DeleteNode(ChannelNode *node);
    // "&Delete": the selection, when it may be removed.
    void DeleteSelected();
    // Drag and drop inside the tree; false when refused.
    bool DropNode(ChannelNode *dragged, ChannelNode *target);

    void AddGroup(const std::string &caption);
    void RenameGroup(const std::string &caption);
    bool AddChannel(int id, const std::string &caption);
    void RenameChannel(int id, const std::string &caption);
    void DeleteChannel(int id);

    bool FindNode(const FindSettings &settings, bool highlight);
    void ResetFind();
    ChannelNode *FindHit() const { return findHit_; }
    // "Find &Next": the find dialog's search again, with a message when nothing is found.
    void FindNext();

    void SyncSelection();

    // Channel description of the table's current fields, lines joined by CR LF.
    static std::string GetChannelInfoText(const TRadioTable &table);
    // The channel's schedule, else its homepage; empty for other nodes or on failure.
    std::string GetChannelScheduleUrl(const ChannelNode *node);
    void OpenProgramList();

    // Sorting by caption; all three as the menu's "&View" commands.
    void SortChildren(ChannelNode *node);
    void SortSubtree(ChannelNode *node);
    void SortAll();
    void ExpandSubtree(ChannelNode *node, bool expand);
    void ExpandAll(bool expand);

    bool Busy() const { return busy_ > 0; }
    // The window's tester and editor, asked about held nodes and selection changes.
    void SetTools(ChannelTools *tools) { tools_ = tools; }
    void SetDialogHooks(TreeDialogHooks hooks) { dialogs_ = std::move(hooks); }

private:
    class BusyGuard;
    // Held by a shown tool, so that it may not be removed or moved.
    bool held(const ChannelNode *node) const;
    void forget(ChannelNode *node);
    void loadGroupOf(ChannelNode *node);
    ChannelNode *lastNode();
    ChannelNode *previousLoading(ChannelNode *node);
    ChannelNode *nextLoading(ChannelNode *node);
    void scrollIntoView(ChannelNode *node);
    void scrollLines(int lines);
    void afterClipboardUse();
    void sortLevel(ChannelNode *parent, bool recursive);

    ChannelTree &tree_;
    PlaylistHost &host_;
    TRadioTable radioTable_;
    bool treeShown_ = true;
    ChannelNode *clipboard_ = nullptr;
    bool cutFlag_ = false;
    ChannelNode *findHit_ = nullptr;
    ChannelNode *updateNode_ = nullptr;
    bool cancel_ = false;
    int busy_ = 0;
    std::vector<ChannelNode *> walkRoots_;
    bool walkBroken_ = false;
    std::optional<std::pair<int, int>> deferredLoad_;
    ChannelTools *tools_ = nullptr;
    TreeDialogHooks dialogs_;
};

} // namespace ferlio
