#pragma once

// The sequence of exception dialogs of one report (message box, system-style dialog, detailed dialog),
// the request dialog for the steps to reproduce, and the sending-progress dialog. Modal, on the GUI
// thread; the choices are left in the TDialogState.

#include "crashreport/delivery/send_report.h"
#include "crashreport/dialogs/dialog_context.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace crashtrap {

// Shows dialogs by state.Type until the sequence ends (the type is 0 again). A dialog that never
// appeared falls back to the message box and is reported as "Cannot show the DialogBox window.".
// `before` is called with each dialog before it runs (tests press its buttons from there).
void ShowExceptionDialogs(TDialogState &state, TDialogContext &context, bool beep,
                          const std::function<void(QDialog &)> &before = nullptr);

class TRequestDialog : public QDialog {
public:
    explicit TRequestDialog(TDialogContext &context);
    QPlainTextEdit *Edit() const { return edit_; }

private:
    TDialogContext &ctx_;
    QPlainTextEdit *edit_;
};

// The progress of sending: a status line and a bar that only moves forward. Open shows it without
// blocking; every change is painted at once, as sending blocks the thread.
class TSendProgressDialog : public QDialog, public ISendProgress {
public:
    explicit TSendProgressDialog(std::function<std::string(int)> text);
    void Open() override;
    void SetStatus(const std::string &text) override;
    void SetProgress(int percent) override;
    void Close() override;
    bool IsOpen() const override { return isVisible(); }
    QLabel *Status() const { return status_; }
    QProgressBar *Bar() const { return bar_; }

private:
    QLabel *status_;
    QProgressBar *bar_;
};

} // namespace crashtrap
