#pragma once

// TfrmPlayList, the channel side: the window that owns the channel tree (rtvRadio), its context menu
// (pmTreeMenu) with the tree commands and their shortcuts, double click and click mode, the in-tree
// drag and drop, and the operations other windows call (through Commands() and Tree() for the rest).
// The music list (lstMusic, its own widget) and the skinned frame (PlaylistFrame) are other parts
// of the window. Main thread only.

#include "channels/channel_tools.h"
#include "channels/music_list_box.h"
#include "channels/playlist_dialogs.h"
#include "channels/playlist_tree_commands.h"

#include <QColor>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace ferlio {

class PlaylistFrame;
struct SkinData;
class TDropURLFilesTarget;

class TfrmPlayList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPlayList(PlaylistHost &host, QWidget *parent = nullptr);
    ~TfrmPlayList() override;

    PlaylistTreeCommands &Commands() { return *commands_; }
    ChannelTree &Tree() { return *tree_; }
    // The channel tester and editor this window owns.
    ChannelTools &Tools() { return tools_; }

    int StepChannel(int mode) { return commands_->StepChannel(mode); }
    int MoveNext(int id) { return commands_->MoveNext(id); }
    int MovePrevious() { return commands_->MovePrevious(); }
    int LoadTree(int rootIndex, int selectIndex);
    void SaveTree() { tree_->SaveTree(); }
    void GetPlayingPosition(int &rootIndex, int &selectIndex) const
    {
        tree_->GetPlayingPosition(rootIndex, selectIndex);
    }

    void SetTreeVisible(bool visible);
    bool IsTreeVisible() const;
    void SetClickMode(bool on);
    bool GetClickMode() const { return clickMode_; }

    // Sets each item's enabled, visible and checked state for the selection.
    void UpdateTreeMenu();
    // The skin's colours: the playing channel's text, and the find hit's back and text.
    void SetTreeColors(const QColor &playing, const QColor &selectedBack, const QColor &selectedFont);
    // Frames the window with the skin and styles its lists; follows the shared skin when one exists.
    void ApplySkin(const SkinData &skin);
    PlaylistFrame &Frame() { return *frame_; }
    // The find, group, rename and set-channel dialogs, owned by the window.
    PlaylistDialogs &Dialogs() { return *dialogs_; }
    // The top-level nodes the tree shows.
    int TopNodeCount() const;

    // --- the music list, as the main and video windows play it (playlist_window_music.cpp)
    // The file dialog; true when files were added.
    bool OpenMusicFiles();
    // The list becomes the music of folder, its first entry the current one.
    void OpenMusicFolder(const std::string &folder);
    // The list becomes files, shown in place of the tree; the new count.
    int ReplaceMusicFiles(const std::vector<std::string> &files);
    int MusicCount() const;
    int MusicIndex() const;
    // The current entry, shown as such.
    void SelectMusic(int index);
    std::string CurrentMusic() const;
    // 1 next, 2 previous, as TMusicListBox steps.
    void StepMusic(int mode);
    void LoadMusicList(int index);
    void SaveMusicList();

    TRadioTreeView *rtvRadio;
    TMusicListBox *lstMusic;
    QWidget *pnlStretch;
    QMenu *pmTreeMenu;
    TDropURLFilesTarget *dropURLFiles;

    QAction *nAddFavorite, *nRemoveFavorite, *nPlay, *nProgramList, *nCut, *nCopy, *nPaste, *nDelete,
        *nIncorporate, *nFind, *nFindNext, *nSetChannel, *nClickMode, *nAddRadio, *nModifyRadio, *nAddGroup,
        *nModifyGroup, *nTestRadio, *nTreeGenerator, *nImportData, *nExportData, *nExportAllData, *nSort,
        *nSortSubtree, *nSortAll, *nExpandSubtree, *nCollapseSubtree, *nExpandAll, *nCollapseAll;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TreeNodeDelegate;
    void buildMenu();
    QAction *addItem(QMenu *menu, const char *name, const char *caption, const QKeySequence &shortcut,
                     void (TfrmPlayList::*slot)());
    ChannelNode *selected() const { return rtvRadio->Selected(); }
    bool treeEmpty() const { return rtvRadio->Model().TopCount() == 0; }
    void rtvRadioClick(const QModelIndex &index);
    bool dragEvent(QEvent *event);
    void dropOutside(QPoint point);
    void frameButtonClick(const QString &name);
    void wireDialogs();

    void addFavoriteClick();
    void removeFavoriteClick();
    void playClick();
    void programListClick();
    void cutClick();
    void copyClick();
    void pasteClick();
    void deleteClick();
    void incorporateClick();
    void findClick();
    void findNextClick();
    void setChannelClick();
    void clickModeClick();
    void addRadioClick();
    void modifyRadioClick();
    void addGroupClick();
    void modifyGroupClick();
    void testRadioClick();
    void treeGeneratorClick();
    void importDataClick();
    void exportDataClick();
    void exportAllDataClick();
    void sortClick();
    void sortSubtreeClick();
    void sortAllClick();
    void expandSubtreeClick();
    void collapseSubtreeClick();
    void expandAllClick();
    void collapseAllClick();

    PlaylistHost &host_;
    ChannelTree *tree_;
    PlaylistTreeCommands *commands_;
    ChannelTools tools_ {*this};
    PlaylistFrame *frame_;
    std::unique_ptr<PlaylistDialogs> dialogs_;
    bool clickMode_ = false;
    QColor playingColor_ {Qt::blue};
    QColor findBack_ {Qt::darkBlue};
    QColor findFont_ {Qt::white};
    QPoint dragStart_;
    ChannelNode *pressed_ = nullptr;
};

// The MIME type of a node dragged inside the tree.
inline constexpr const char *kTreeNodeMime = "application/x-ferlio-tree-node";

} // namespace ferlio
