#include "mainwindow/adjust_time.h"

#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/translate_form.h"
#include "mainwindow/adjust_time_sntp.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace ferlio {
namespace {

// Public time servers, by name and by address.
const char *const kTimeServers[] = {"pool.ntp.org", "time.nist.gov", "time.cloudflare.com", "129.6.15.28",
                                    "162.159.200.1"};

} // namespace

std::string SystemDateTimeText(double unixSeconds)
{
    QLocale locale = QLocale::system();
    // The long time format carries the seconds; its zone name is left out.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove('t').trimmed();
    QDateTime time = QDateTime::fromMSecsSinceEpoch(std::llround(unixSeconds * 1000));
    return locale.toString(time, locale.dateFormat(QLocale::ShortFormat) + ' ' + timeFormat).toStdString();
}

TfrmAdjustTime::TfrmAdjustTime(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmAdjustTime");
    setWindowTitle("Adjust Time");
    lblServer = new QLabel("Select Daytime Server", this);
    lblServer->setObjectName("lblServer");
    ServerCmb = new QComboBox(this);
    ServerCmb->setObjectName("ServerCmb");
    ServerCmb->setEditable(true);
    for (const char *server : kTimeServers)
        ServerCmb->addItem(server);
    btnAdjust = new QPushButton("Adjust Time", this);
    btnAdjust->setObjectName("btnAdjust");
    lblServer->setBuddy(ServerCmb);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblServer);
    auto *row = new QHBoxLayout;
    row->addWidget(ServerCmb, 1);
    row->addWidget(btnAdjust);
    layout->addLayout(row);
    resize(360, sizeHint().height());

    connect(btnAdjust, &QPushButton::clicked, this, &TfrmAdjustTime::btnAdjustClick);
    TranslateForm(this);
    ServerCmb->setCurrentIndex(0);
}

void TfrmAdjustTime::showEvent(QShowEvent *event)
{
    ServerCmb->setCurrentIndex(0);
    QWidget::showEvent(event);
}

void TfrmAdjustTime::SetSntpForTesting(uint16_t port, int timeoutMs)
{
    port_ = port;
    timeoutMs_ = timeoutMs;
}

void TfrmAdjustTime::btnAdjustClick()
{
    QPointer<TfrmAdjustTime> self(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btnAdjust->setEnabled(false);
    bool adjusted = false;
    TMySNTP sntp;
    sntp.Host = ServerCmb->currentText().trimmed().toStdString();
    sntp.Port = port_;
    sntp.ReceiveTimeout = timeoutMs_;
    std::string message;
    try {
        double server = sntp.GetDateTime();
        if (server != 0) {
            if (!sntp.SyncTime())
                throw ESNTPError("the clock could not be set");
            message = LangStrings(95) + SystemDateTimeText(sntp.LocalDateTime()) + "\n" + LangStrings(96) +
                      SystemDateTimeText(server) + "\n\n" + LangStrings(97);
            adjusted = true;
        }
    } catch (const std::exception &e) {
        LogException("TfrmAdjustTime.btnAdjustClick", e);
        message = LangStrings(98);
    }
    QApplication::restoreOverrideCursor();
    if (!self)
        return;
    btnAdjust->setEnabled(true);
    if (!message.empty())
        ShowInfo(message, this);
    if (adjusted && self)
        close();
}

} // namespace ferlio
