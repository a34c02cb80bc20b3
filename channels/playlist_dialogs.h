#pragma once

// The playlist window's four small dialogs, each made on first use with the window as owner, then
// reused, and freed with the window.

#include "channels/find_settings.h"

#include <QPointer>
#include <functional>
#include <string>

namespace ferlio {

class TfrmFind;
class TfrmGroup;
class TfrmPlayList;
class TfrmRename;
class TfrmSetChannel;

struct PlaylistDialogsWiring {
    // FindMusic of the music list.
    std::function<bool(const FindSettings &, bool highlight)> findMusic;
    // The music list's selected entry renamed; the list flagged modified.
    std::function<void(const std::string &)> setMusicEntry;
    // TfrmMain.LoadChannelButtons.
    std::function<void()> loadChannelButtons;
    std::function<void(const std::string &)> showMessage;
};

class PlaylistDialogs {
public:
    PlaylistDialogs(TfrmPlayList &window, PlaylistDialogsWiring wiring);

    void ShowFindDialog();
    // False while the find dialog was never made or its input is empty.
    bool GetFindSettings(FindSettings &settings) const;
    void ShowGroupDialog(bool renameMode, const std::string &caption);
    void ShowSetChannelDialog(const std::string &text);
    void ShowRenameDialog(const std::string &path);
    // Selection sync: each reaches its dialog only while it is shown.
    void SetGroupDialogInput(const std::string &caption);
    void SetChannelDialogName(const std::string &text);

    // Null until first shown.
    TfrmFind *Find() const;
    TfrmGroup *Group() const;
    TfrmRename *Rename() const;
    TfrmSetChannel *SetChannel() const;

private:
    TfrmPlayList &window_;
    PlaylistDialogsWiring wiring_;
    // Owned by the window; QPointer so that a freed window's dialogs are not used.
    QPointer<TfrmFind> find_;
    QPointer<TfrmGroup> group_;
    QPointer<TfrmRename> rename_;
    QPointer<TfrmSetChannel> setChannel_;
};

} // namespace ferlio
