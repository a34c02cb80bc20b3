#pragma once

// TfrmClose, the close dialog: asks whether the skin's close button minimises to the tray or
// exits, and whether to ask again. Shown modally by the main window; the caller stores the answers
// only when it ends with OK. Main thread.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ferlio {

class TfrmClose : public QDialog {
    Q_OBJECT
public:
    // closeToTray: the main window's CloseToTray, which picks the radio button.
    explicit TfrmClose(bool closeToTray, QWidget *parent = nullptr);

    QLabel *lblClose;
    QRadioButton *rbMinimize;
    QRadioButton *rbExit;
    QCheckBox *ckbNotShow;
    QPushButton *btnOk;
};

} // namespace ferlio
