#pragma once

// What the playlist window asks of the windows around it: the video window, the plan list and its task
// editor, the main window (its number buttons, geometry and keys), the data update, the file
// information, messages, the window's close and the tools it does not own; the window owns its
// dialogs. The main window implements it; tests use a fake. Every call is made in the main thread. A
// method about a window that is not shown does nothing.

#include <QPoint>
#include <QRect>
#include <string>

class QKeyEvent;

namespace ferlio {

struct ChannelNode;

class PlaylistHost {
public:
    virtual ~PlaylistHost() = default;

    // TfrmFerlioVideo.PlayChannel.
    virtual void PlayChannel(int id) = 0;
    // TPlanList.UserPlayNotify.
    virtual void UserPlayNotify() = 0;
    // The music list's next and previous entries.
    virtual void MusicNext() = 0;
    virtual void MusicPrevious() = 0;

    // The modal data-update dialog, prefilled with url when it is not empty; true on OK with the
    // chosen location in url.
    virtual bool ExecUpdateDataDialog(std::string &url) = 0;
    // ThreadsManager.DownloadPackage.
    virtual void DownloadPackage(const std::string &location) = 0;

    // Whether a shown tool (data tool, tree generator) holds the node, so that it may not be removed
    // or moved.
    virtual bool ToolHoldsNode(const ChannelNode *node) = 0;

    // Selection synchronisation: the plan's task editor, only while it is shown.
    virtual void SetTaskEditorName(const std::string &text) = 0;
    // TfrmMain.LoadChannelButtons, after the set-channel dialog stored a number button.
    virtual void LoadChannelButtons() {}

    // Tool windows opened from the tree menu.
    virtual void ShowTreeGenerator(ChannelNode *node) = 0;
    virtual void ShowDataImport(ChannelNode *node) = 0;
    virtual void ShowDataExport(ChannelNode *node) = 0;
    virtual void ShowDataExportAll() = 0;

    // The music list: the video window plays the entry; the file-information window shows the entry
    // (created on first use) or, when shown, is refreshed with it.
    virtual void PlayMusic(const std::string &) {}
    virtual void ShowFileInfo(const std::string &) {}
    virtual void UpdateFileInfo(const std::string &) {}

    // The main window's frame in global coordinates (empty when there is none), for snapping and
    // locked moves; MoveMainWindowBy moves it along with the playlist window.
    virtual QRect MainWindowBounds() { return {}; }
    virtual void MoveMainWindowBy(QPoint) {}
    // A key pressed in the window that its lists left alone: the main window's key handler.
    virtual void MainFormKeyDown(QKeyEvent &) {}

    virtual void ShowMessage(const std::string &text) = 0;
    // The playlist window was closed: the main window repaints its play-list button.
    virtual void PlayListClosed() = 0;
};

} // namespace ferlio
