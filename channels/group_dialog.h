#pragma once

// TfrmGroup: the playlist window's modeless dialog that adds a group or renames the selected one.

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace ferlio {

struct GroupDialogActions {
    std::function<void(const std::string &)> addGroup;
    std::function<void(const std::string &)> renameGroup;
};

class TfrmGroup : public QDialog {
    Q_OBJECT
public:
    TfrmGroup(GroupDialogActions actions, QWidget *owner);

    // "A" adds, "M" modifies; set before showing.
    std::string Mode;

    // "Modify Group" shows the caption selected; the tree's selection sync fills the input.
    void SetInput(const std::string &caption);

    QLineEdit *edtInput;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOkClick();

    GroupDialogActions actions_;
};

} // namespace ferlio
