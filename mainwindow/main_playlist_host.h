#pragma once

// What the playlist window asks of the main window: playing through the video window, the plan
// list's notice, the music stepping, the data update, the file information, messages, and its own
// dialogs made once and reused.

#include "channels/find_dialog.h"
#include "channels/group_dialog.h"
#include "channels/playlist_dialogs.h"
#include "channels/playlist_host.h"
#include "channels/playlist_window.h"
#include "channels/rename_dialog.h"
#include "channels/set_channel_dialog.h"
#include "foundation/message_boxes.h"
#include "foundation/threads_manager.h"
#include "mainwindow/main_window.h"
#include "mainwindow/plan_list.h"
#include "playback/video/ferlio_video.h"
#include "recording/file_info_window.h"

#include <memory>

namespace ferlio {

class MainPlaylistHost : public PlaylistHost {
public:
    explicit MainPlaylistHost(TfrmMain &main) : m_(main) {}

    void PlayChannel(int id) override { m_.video_->PlayChannel(id); }
    void UserPlayNotify() override { GetPlanList().UserPlayNotify(); }
    void MusicNext() override { m_.video_->PlayNext(-1); }
    void MusicPrevious() override { m_.video_->PlayPrevious(); }
    void PlayMusic(const std::string &) override { m_.video_->PlayListItem(); }

    bool ExecUpdateDataDialog(std::string &url) override { return m_.ExecUpdateData(url); }
    void DownloadPackage(const std::string &location) override { ThreadsManager().DownloadPackage(location); }

    bool ToolHoldsNode(const ChannelNode *) override { return false; }
    void SetGroupDialogInput(const std::string &caption) override { dialogs().SetGroupDialogInput(caption); }
    void SetChannelDialogName(const std::string &text) override { dialogs().SetChannelDialogName(text); }
    void SetTaskEditorName(const std::string &) override {}
    void ShowGroupDialog(bool renameMode, const std::string &caption) override
    {
        dialogs().ShowGroupDialog(renameMode, caption);
    }
    void ShowSetChannelDialog(const std::string &text) override { dialogs().ShowSetChannelDialog(text); }
    void ShowFindDialog() override { dialogs().ShowFindDialog(); }
    bool GetFindSettings(FindSettings &settings) override { return dialogs().GetFindSettings(settings); }
    void ShowTreeGenerator(ChannelNode *) override {}
    void ShowDataImport(ChannelNode *) override {}
    void ShowDataExport(ChannelNode *) override {}
    void ShowDataExportAll() override {}

    void ShowFileInfo(const std::string &file) override { m_.ShowFileInfo(file); }
    void UpdateFileInfo(const std::string &file) override
    {
        if (m_.FileInfoWindow() && m_.FileInfoWindow()->isVisible())
            m_.ShowFileInfo(file);
    }
    void ShowMessage(const std::string &text) override { ShowInfo(text, m_.playList_); }
    void PlayListClosed() override
    {
        m_.settings_.PlayListVisible = false;
        m_.update();
    }

private:
    PlaylistDialogs &dialogs()
    {
        if (!dialogs_) {
            PlaylistDialogsWiring wiring;
            TfrmPlayList *list = m_.playList_;
            wiring.findMusic = [list](const std::string &text, int direction, bool highlight, bool matchCase,
                                      int mode) {
                return list->lstMusic->Model().FindMusic(text, direction, highlight, matchCase, mode);
            };
            wiring.setMusicEntry = [](const std::string &) {};
            wiring.loadChannelButtons = [this] { m_.LoadChannelButtons(); };
            wiring.showMessage = [this](const std::string &text) { ShowMessage(text); };
            dialogs_ = std::make_unique<PlaylistDialogs>(*m_.playList_, wiring);
        }
        return *dialogs_;
    }

    TfrmMain &m_;
    std::unique_ptr<PlaylistDialogs> dialogs_;
};

} // namespace ferlio
