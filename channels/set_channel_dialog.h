#pragma once

// TfrmSetChannel: binds a channel to one of the main window's number buttons, User.ini [Channel]
// "<number>" = "<id>-<name>", and remembers the number set last (LastNum, a list index).

#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ferlio {

struct SetChannelDialogActions {
    // TfrmMain.LoadChannelButtons.
    std::function<void()> loadChannelButtons;
    std::function<void(const std::string &)> showMessage;
};

class TfrmSetChannel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNumbers = 90;

    TfrmSetChannel(SetChannelDialogActions actions, QWidget *owner);

    // The tree's selection sync and "Set Channel...": "<id>-<caption>".
    void SetNewName(const std::string &text);

    QComboBox *NumCmb;
    QLineEdit *NewEdit;
    QLineEdit *OldEdit;
    QPushButton *btnSet;
    QPushButton *btnClose;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void numChanged(int index);
    void btnSetClick();
    void selectNumber(int index);

    SetChannelDialogActions actions_;
};

} // namespace ferlio
