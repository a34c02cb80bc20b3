#pragma once

// What the playlist window asks of the main window: playing through the video window, the plan
// list's notice, the music stepping, the data update, the tree tools, the file information, the
// number buttons, moves with the main window, its Ctrl+key shortcuts and messages.

#include "channels/data_tool.h"
#include "channels/data_tool_commands.h"
#include "channels/playlist_host.h"
#include "channels/playlist_window.h"
#include "channels/tree_generator.h"
#include "foundation/message_boxes.h"
#include "foundation/threads_manager.h"
#include "mainwindow/main_hotkeys.h"
#include "mainwindow/main_window.h"
#include "mainwindow/plan_list.h"
#include "mainwindow/plan_window.h"
#include "recording/file_info_window.h"
#include "video/ferlio_video.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace ferlio {

class MainPlaylistHost : public PlaylistHost {
public:
    explicit MainPlaylistHost(TfrmMain &main) : m_(main) {}

    void PlayChannel(int id) override { m_.Playback().PlayChannel(id); }
    void UserPlayNotify() override { GetPlanList().UserPlayNotify(); }
    // Only the list steps: the video window asked for the step and plays the entry itself.
    void MusicNext() override { m_.PlayList().StepMusic(1); }
    void MusicPrevious() override { m_.PlayList().StepMusic(2); }
    void PlayMusic(const std::string &) override { m_.Playback().PlayListItem(); }

    bool ExecUpdateDataDialog(std::string &url) override { return m_.ExecUpdateData(url); }
    void DownloadPackage(const std::string &location) override { ThreadsManager().DownloadPackage(location); }

    bool ToolHoldsNode(const ChannelNode *node) override
    {
        return (generator_ && generator_->isVisible() && generator_->HoldsNode(node)) ||
               (data_ && data_->isVisible() && data_->HoldsNode(node));
    }
    void SetTaskEditorName(const std::string &text) override
    {
        if (TfrmTask *task = m_.TaskWindow(); task && task->isVisible())
            task->SetEditorName(text);
    }
    void LoadChannelButtons() override { m_.LoadChannelButtons(); }
    QRect MainWindowBounds() override { return m_.frameGeometry(); }
    void MoveMainWindowBy(QPoint delta) override { m_.move(m_.pos() + delta); }
    void MainFormKeyDown(QKeyEvent &event) override
    {
        if ((event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            m_.CtrlKeyPressed(VirtualKeyOfQtKey(event.key(), event.modifiers() & Qt::KeypadModifier)))
            event.accept();
    }
    void ShowTreeGenerator(ChannelNode *) override
    {
        if (!generator_) {
            generator_ = new TfrmTreeGenerator(m_.PlayList().Tree(), &m_.PlayList());
            generator_->setWindowFlag(Qt::Window);
        }
        generator_->show();
        generator_->raise();
    }
    void ShowDataImport(ChannelNode *node) override
    {
        RunImportData(m_.PlayList().Tree(), dataTool(), node, chooser(false), message());
    }
    void ShowDataExport(ChannelNode *node) override
    {
        RunExportData(m_.PlayList().Tree(), dataTool(), node, chooser(true), message());
    }
    void ShowDataExportAll() override { RunExportAllData(dataTool(), chooser(true), message()); }

    // Program shutdown: a running tree generator and a shown data tool stop their loops.
    void CancelTools()
    {
        if (generator_ && generator_->Running())
            generator_->Cancel();
        if (data_ && data_->isVisible())
            data_->Cancel();
    }

    void ShowFileInfo(const std::string &file) override { m_.ShowFileInfo(file); }
    void UpdateFileInfo(const std::string &file) override
    {
        if (m_.FileInfoWindow() && m_.FileInfoWindow()->isVisible())
            m_.ShowFileInfo(file);
    }
    void ShowMessage(const std::string &text) override { ShowInfo(text, &m_.PlayList()); }
    void PlayListClosed() override
    {
        m_.Settings().PlayListVisible = false;
        m_.update();
    }

    // Replaceable so that tests answer the file dialogs of the data tool.
    ChooseDataFile chooseDataFile;

private:
    TfrmData &dataTool()
    {
        if (!data_) {
            data_ = new TfrmData(m_.PlayList().Tree(), &m_.PlayList());
            data_->setWindowFlag(Qt::Window);
        }
        return *data_;
    }
    ChooseDataFile chooser(bool save)
    {
        if (chooseDataFile)
            return chooseDataFile;
        return [this, save](const FileDialogOptions &dialog, const std::string &proposed) {
            return ChooseDataFileWithDialog(&m_.PlayList(), dialog, proposed, save);
        };
    }
    ShowDataMessage message()
    {
        return [this](const std::string &text) { ShowMessage(text); };
    }

    TfrmMain &m_;
    // Owned by the playlist window once made.
    QPointer<TfrmTreeGenerator> generator_;
    QPointer<TfrmData> data_;
};

} // namespace ferlio
