#pragma once

// TfrmUpdateData ("Manually update data"): the modal dialog in which the user names one channel-data
// package, a location on the network or a local zip file, to install at once. The playlist window
// may prefill cbbUrl, shows it with exec() and on Accepted starts the manual data-package job with
// cbbUrl's text. The combo box's list is the history of chosen locations, newest first, kept in
// source.txt in the application folder (at most 10 lines, saved when the dialog is destroyed,
// whatever its result) and topped with the update servers' suggested locations (Source). Widgets
// keep the component names that language files use as keys. Main thread only.

#include "foundation/controls/location_history_box.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace ferlio {

class FileDialogOptions;
class TDropURLFilesTarget;

class TfrmUpdateData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdateData(QWidget *parent = nullptr);
    ~TfrmUpdateData() override;

    // Moves (or puts) the text on top of the list and accepts; nothing for an empty text.
    void btnOkClick();
    void btnLocateClick();
    void btnSearchClick();
    void lblDataPathClick();
    // Adds the server's suggested locations that the list lacks on top, in the server's order.
    void MergeServerList();

    QLabel *lblInput, *lblInput2, *lblInput3, *lblDataPath;
    LocationHistoryBox *cbbUrl;
    QPushButton *btnOk, *btnLocate, *btnSearch, *btnCancel;
    FileDialogOptions *dlgOpen;
    TDropURLFilesTarget *dropURLFiles;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void loadHistory();
    void saveHistory();
    void dropURLFilesDrop();
    void setDataPathColor(const char *color);
};

// The history file: source.txt in the application folder.
std::string UpdateSourcesFile();

} // namespace ferlio
