#pragma once

// lstMusic: the playlist window's list of local media files and locations, drawn from a MusicList.
// Main thread only.

#include "channels/find_settings.h"
#include "channels/music_list.h"
#include "foundation/controls/my_list_box.h"

#include <QColor>
#include <functional>
#include <string>

class QAction;
class QMenu;

namespace ferlio {

class PlaylistHost;

class TMusicListBox : public TMyListBox {
    Q_OBJECT
public:
    TMusicListBox(PlaylistHost &host, QWidget *parent = nullptr);

    MusicList &Model() { return model_; }
    // Shows the model's entries again (after a change made through Model()).
    void Refresh();
    void SetPlayingColor(const QColor &color);

    void LoadMusicList(int index);
    bool SaveMusicList() { return model_.SaveMusicList(); }
    void StepMusic(int mode);
    std::string GetCurrentMusic() const { return model_.GetCurrentMusic(); }
    // Files (given as names) or a location dropped on the row at pos (-1 for none).
    void DropNames(const std::vector<std::string> &files, const std::string &location, int row);

    // The file and folder dialogs; replaceable so that tests need no modal dialog. Empty when
    // cancelled.
    std::function<std::vector<std::string>(const QString &filter)> chooseFiles;
    std::function<std::string(const QString &title, const std::string &start)> chooseFolder;
    // The window's find and rename dialogs: shown, and the find dialog's settings for "Find &Next";
    // unset ones do nothing.
    std::function<void()> showFind;
    FindSettingsSource findSettings;
    std::function<void(const std::string &entry)> showRename;

    // The open dialog: replaces the list by the chosen files; false when cancelled.
    bool OpenMusicFiles();

    // Context-menu commands.
    void AddFiles();
    void AddFolder();
    void Play();
    void DeleteSelected();
    void ClearAll();
    void ViewFileInfo();
    // The find dialog's search in the list from the current row; the hit becomes the current row.
    bool FindMusic(const FindSettings &settings, bool highlight);
    void FindNext();
    // "&Rename...": the rename dialog with the selected entry.
    void Rename();
    // The rename dialog's result: the selected entry becomes name; the list is modified.
    void SetSelectedEntry(const std::string &name);

    QMenu *pmListMenu;
    QAction *nPlay, *nAddFiles, *nAddFolder, *nDelete, *nClearAll, *nSelectAll, *nFind, *nFindNext,
        *nViewFileInfo, *nRename;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::vector<int> selectedRows() const;
    void syncFromList();
    void updateFileInfo();
    void scrollIntoView(int row);

    PlaylistHost &host_;
    MusicList model_;
    QColor playing_ = Qt::red;
    std::string lastFolder_;
};

} // namespace ferlio
