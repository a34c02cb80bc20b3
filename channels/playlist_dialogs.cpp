#include "channels/playlist_dialogs.h"

#include "channels/find_dialog.h"
#include "channels/group_dialog.h"
#include "channels/playlist_window.h"
#include "channels/rename_dialog.h"
#include "channels/set_channel_dialog.h"

#include <QLineEdit>

namespace ferlio {

namespace {

void present(QWidget *dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

PlaylistDialogs::PlaylistDialogs(TfrmPlayList &window, PlaylistDialogsWiring wiring)
    : window_(window), wiring_(std::move(wiring))
{
}

TfrmFind *PlaylistDialogs::Find() const
{
    return find_;
}

TfrmGroup *PlaylistDialogs::Group() const
{
    return group_;
}

TfrmRename *PlaylistDialogs::Rename() const
{
    return rename_;
}

TfrmSetChannel *PlaylistDialogs::SetChannel() const
{
    return setChannel_;
}

void PlaylistDialogs::ShowFindDialog()
{
    if (!find_) {
        FindDialogActions actions;
        actions.treeShown = [this] { return window_.IsTreeVisible(); };
        actions.findNode = [this](const FindSettings &settings, bool highlight) {
            return window_.Commands().FindNode(settings, highlight);
        };
        actions.findMusic = wiring_.findMusic;
        actions.resetFind = [this] { window_.Commands().ResetFind(); };
        actions.showMessage = wiring_.showMessage;
        find_ = new TfrmFind(std::move(actions), &window_);
    }
    present(find_);
}

bool PlaylistDialogs::GetFindSettings(FindSettings &settings) const
{
    return find_ && find_->Settings(settings);
}

void PlaylistDialogs::ShowGroupDialog(bool renameMode, const std::string &caption)
{
    if (!group_) {
        GroupDialogActions actions;
        actions.addGroup = [this](const std::string &c) { window_.Commands().AddGroup(c); };
        actions.renameGroup = [this](const std::string &c) { window_.Commands().RenameGroup(c); };
        group_ = new TfrmGroup(std::move(actions), &window_);
    }
    group_->Mode = renameMode ? "M" : "A";
    group_->SetInput(caption);
    present(group_);
}

void PlaylistDialogs::ShowSetChannelDialog(const std::string &text)
{
    if (!setChannel_) {
        SetChannelDialogActions actions;
        actions.loadChannelButtons = wiring_.loadChannelButtons;
        actions.showMessage = wiring_.showMessage;
        setChannel_ = new TfrmSetChannel(std::move(actions), &window_);
    }
    setChannel_->SetNewName(text);
    present(setChannel_);
}

void PlaylistDialogs::ShowRenameDialog(const std::string &path)
{
    if (!rename_) {
        RenameDialogActions actions;
        actions.setSelectedEntry = wiring_.setMusicEntry;
        rename_ = new TfrmRename(std::move(actions), &window_);
    }
    rename_->ShowFor(path);
    rename_->activateWindow();
}

void PlaylistDialogs::SetGroupDialogInput(const std::string &caption)
{
    if (group_ && group_->isVisible())
        group_->SetInput(caption);
}

void PlaylistDialogs::SetChannelDialogName(const std::string &text)
{
    if (setChannel_ && setChannel_->isVisible())
        setChannel_->SetNewName(text);
}

} // namespace ferlio
