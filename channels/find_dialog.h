#pragma once

// TfrmFind: the playlist window's modeless find dialog. It searches the channel tree when that is
// shown, otherwise the music list, through the playlist's own find operations.

#include "channels/find_settings.h"

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ferlio {

class TRadioGroup;

struct FindDialogActions {
    std::function<bool()> treeShown;
    // FindNode and FindMusic: what to find, and whether to highlight the hit.
    std::function<bool(const FindSettings &, bool highlight)> findNode;
    std::function<bool(const FindSettings &, bool highlight)> findMusic;
    std::function<void()> resetFind;
    std::function<void(const std::string &)> showMessage;
};

class TfrmFind : public QDialog {
    Q_OBJECT
public:
    TfrmFind(FindDialogActions actions, QWidget *owner);

    // The settings that "Find Next" reuses; false when the input is empty.
    bool Settings(FindSettings &settings) const;

    QLineEdit *edtInput;
    QCheckBox *chkMatchCase;
    TRadioGroup *rgTurn;
    TRadioGroup *rgMode;
    QPushButton *btnFind;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void btnFindClick();

    FindDialogActions actions_;
};

} // namespace ferlio
