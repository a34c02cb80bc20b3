#pragma once

// The system-style exception dialog: a white header band with the headline and the error picture, the
// exception message, and, as the options allow, the terminate/restart choice, the request to send the
// report, the "click here." link to the detailed dialog, the steps to reproduce and the user's e-mail.

#include "crashreport/dialogs/dialog_context.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace crashtrap {

class TSystemStyleDialog : public QDialog {
public:
    TSystemStyleDialog(TDialogState &state, TDialogContext &context);

    QPushButton *SendButton() const { return send_; }
    QPushButton *DontSendButton() const { return dontSend_; }
    QLineEdit *EmailEdit() const { return email_; }
    QPlainTextEdit *StepsEdit() const { return steps_; }
    QCheckBox *TerminateBox() const { return terminate_; }
    // The "click here." link, as if clicked.
    void OpenDetails();

protected:
    void reject() override; // Escape and the close box
    void done(int result) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(bool send);
    TDialogState &state_;
    TDialogContext &ctx_;
    bool offered_;
    QPushButton *send_ = nullptr;
    QPushButton *dontSend_ = nullptr;
    QLineEdit *email_ = nullptr;
    QPlainTextEdit *steps_ = nullptr;
    QCheckBox *terminate_ = nullptr;
};

} // namespace crashtrap
