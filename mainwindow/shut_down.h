#pragma once

// The timed shut-down: TfrmShutDown counts 30 seconds down; OK or the end of the count confirms,
// Cancel or closing the window does not. TTimedShutDown shows it once at a time and, when it was
// confirmed, closes the program down and asks the system to power off; the program ends only when
// that call succeeded, else it stays closed down (with a log line). Main thread.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace ferlio {

constexpr int kShutDownCountdownSeconds = 30;

class TfrmShutDown : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShutDown(QWidget *parent = nullptr);

    bool Confirmed() const { return confirmed_; }
    int Countdown() const { return countdown_; }
    // One tick of tmrShutdown.
    void tmrShutdownTimer();

    QLabel *lblCountdown;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QTimer *tmrShutdown;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool confirmed_ = false;
    int countdown_ = kShutDownCountdownSeconds;
};

class TTimedShutDown {
public:
    struct Host {
        // TfrmMain.FormClose: ShutdownApplication.
        std::function<void()> ShutdownApplication;
        // ShutdownWindows: true when the system accepted.
        std::function<bool()> PowerOff;
        // Tells the application to terminate.
        std::function<void()> Terminate;
        // The countdown was cancelled.
        std::function<void()> Cancelled;
    };

    // owner owns the dialog while it is shown.
    TTimedShutDown(QWidget *owner, Host host) : owner_(owner), host_(std::move(host)) {}

    // DoTimedShutDown. Nothing while the dialog is already shown.
    void Run();
    bool Active() const { return active_; }
    // The dialog being shown, for tests.
    TfrmShutDown *Dialog() const { return dialog_; }

private:
    QWidget *owner_;
    Host host_;
    bool active_ = false;
    TfrmShutDown *dialog_ = nullptr;
};

} // namespace ferlio
