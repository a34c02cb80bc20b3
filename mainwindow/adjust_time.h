#pragma once

// TfrmAdjustTime, the time-adjustment window: asks the chosen time server over SNTP and sets the
// computer's clock from its answer. Created on first use, hidden when closed. Main thread.

#include <QWidget>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace ferlio {

class TfrmAdjustTime : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAdjustTime(QWidget *parent = nullptr);

    QLabel *lblServer;
    QComboBox *ServerCmb;
    QPushButton *btnAdjust;

    // Waits for the answer with every window responsive; shows the result and closes on success.
    void btnAdjustClick();

    // Tests point the request at a local server and shorten the wait.
    void SetSntpForTesting(uint16_t port, int timeoutMs);

protected:
    void showEvent(QShowEvent *event) override;

private:
    uint16_t port_ = 123;
    int timeoutMs_ = 5000;
};

// A time in seconds since 1970-01-01 UTC as local date and time in the system's format.
std::string SystemDateTimeText(double unixSeconds);

} // namespace ferlio
