#include "mainwindow/shut_down.h"

#include "foundation/log.h"
#include "foundation/translate_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace ferlio {

TfrmShutDown::TfrmShutDown(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmShutDown");
    setWindowTitle("Auto shut down");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *lblInfo1 = new QLabel("Countdowning for closing the computer now,", this);
    lblInfo1->setObjectName("lblInfo1");
    lblCountdown = new QLabel(QString::number(kShutDownCountdownSeconds), this);
    lblCountdown->setObjectName("lblCountdown");
    QFont big = lblCountdown->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblCountdown->setFont(big);
    lblCountdown->setAlignment(Qt::AlignCenter);
    auto *lblInfo2 = new QLabel("seconds left. Quickly press the Cancel", this);
    lblInfo2->setObjectName("lblInfo2");
    auto *lblInfo3 = new QLabel("button to stop the Auto Close Program.", this);
    lblInfo3->setObjectName("lblInfo3");

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setDefault(true);
    tmrShutdown = new QTimer(this);
    tmrShutdown->setInterval(1000);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo1);
    layout->addWidget(lblCountdown);
    layout->addWidget(lblInfo2);
    layout->addWidget(lblInfo3);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));

    connect(btnOk, &QPushButton::clicked, this, [this] {
        confirmed_ = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tmrShutdown, &QTimer::timeout, this, &TfrmShutDown::tmrShutdownTimer);
    TranslateForm(this);
}

void TfrmShutDown::showEvent(QShowEvent *event)
{
    confirmed_ = false;
    countdown_ = kShutDownCountdownSeconds;
    lblCountdown->setText(QString::number(countdown_));
    tmrShutdown->start();
    QDialog::showEvent(event);
}

void TfrmShutDown::closeEvent(QCloseEvent *event)
{
    tmrShutdown->stop();
    QDialog::closeEvent(event);
}

void TfrmShutDown::tmrShutdownTimer()
{
    --countdown_;
    lblCountdown->setText(QString::number(countdown_));
    if (countdown_ < 1) {
        tmrShutdown->stop();
        confirmed_ = true;
        accept();
    }
}

void TTimedShutDown::Run()
{
    if (active_ || dialog_)
        return;
    active_ = true;
    try {
        bool confirmed = false;
        {
            TfrmShutDown dialog(owner_);
            dialog_ = &dialog;
            dialog.exec();
            dialog_ = nullptr;
            confirmed = dialog.Confirmed();
        }
        if (!confirmed) {
            if (host_.Cancelled)
                host_.Cancelled();
        } else {
            host_.ShutdownApplication();
            if (host_.PowerOff())
                host_.Terminate();
            else
                WriteLog("Timed shut-down: the system refused to power off; Ferlio stays closed down", true);
        }
    } catch (const std::exception &e) {
        dialog_ = nullptr;
        LogException("TfrmMain.DoTimedShutDown", e);
    }
    active_ = false;
}

} // namespace ferlio
