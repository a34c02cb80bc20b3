#pragma once

// TfrmRename: renames the selected music file on disk, then the music list's entry.

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace ferlio {

// Moves a file, also across file systems; fails, changing nothing, when `to` exists already.
bool MoveFileNoReplace(const std::string &from, const std::string &to);

struct RenameDialogActions {
    // The music list's selected entry becomes the new name and the list is flagged modified.
    std::function<void(const std::string &)> setSelectedEntry;
};

class TfrmRename : public QDialog {
    Q_OBJECT
public:
    TfrmRename(RenameDialogActions actions, QWidget *owner);

    // Shows the dialog with path in both fields.
    void ShowFor(const std::string &path);

    QLineEdit *OldEdit;
    QLineEdit *NewEdit;
    QPushButton *btnOk;
    QPushButton *btnCancel;

private:
    void btnOkClick();

    RenameDialogActions actions_;
};

} // namespace ferlio
