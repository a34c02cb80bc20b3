#include "mainwindow/close_dialog.h"

#include "foundation/translate_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ferlio {

TfrmClose::TfrmClose(bool closeToTray, QWidget *parent) : QDialog(parent)
{
    setObjectName("frmClose");
    setWindowTitle("Close Options");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    lblClose = new QLabel("When you close main pannel:", this);
    lblClose->setObjectName("lblClose");
    rbMinimize = new QRadioButton("Minimize to system tray without exiting", this);
    rbMinimize->setObjectName("rbMinimize");
    rbExit = new QRadioButton("Exit program", this);
    rbExit->setObjectName("rbExit");
    ckbNotShow = new QCheckBox("Don't show next time", this);
    ckbNotShow->setObjectName("ckbNotShow");
    ckbNotShow->setChecked(true);
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblClose);
    layout->addWidget(rbMinimize);
    layout->addWidget(rbExit);
    layout->addSpacing(8);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ckbNotShow);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    TranslateForm(this);
    (closeToTray ? rbMinimize : rbExit)->setChecked(true);
}

} // namespace ferlio
