#include "mainwindow/about_dialog.h"
#include "mainwindow/program_maker.h"

#include "foundation/app_paths.h"
#include "foundation/open_url.h"
#include "foundation/translate_form.h"
#include "platform/ini/ini_file.h"
#include "platform/system/version_stamp.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferlio {
namespace {

constexpr const char *kDefaultDataVersion = "2011-08-31";

} // namespace

std::string InstalledDataVersion()
{
    platform::IniFile userIni(GetUserIniFile());
    std::string version = userIni.readString("Update", "Data_" + CurLanguage());
    return version.empty() ? kDefaultDataVersion : version;
}

TfrmAbout::TfrmAbout(const std::string &siteUrl, QWidget *parent) : QDialog(parent), siteUrl_(siteUrl)
{
    setObjectName("frmAbout");
    setWindowTitle("About");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    imgIcon = new QLabel(this);
    imgIcon->setObjectName("imgIcon");
    lblTitle = new QLabel(this);
    lblTitle->setObjectName("lblTitle");
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    lblTitle->setFont(titleFont);
    lblVersion = new QLabel("Version", this);
    lblVersion->setObjectName("lblVersion");
    lblData = new QLabel("Data", this);
    lblData->setObjectName("lblData");
    lblWebsit = new QLabel(QString::fromStdString(siteUrl), this);
    lblWebsit->setObjectName("lblWebsit");
    lblWebsit->setCursor(Qt::PointingHandCursor);
    lblWebsit->installEventFilter(this);
    lblAuthor = new QLabel("Author:", this);
    lblAuthor->setObjectName("lblAuthor");
    edtAuthor = new QLineEdit(kProgramMaker, this);
    edtAuthor->setObjectName("edtAuthor");
    edtAuthor->setReadOnly(true);
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addWidget(lblData);
    texts->addWidget(lblWebsit);
    auto *top = new QHBoxLayout;
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *author = new QHBoxLayout;
    author->addWidget(lblAuthor);
    author->addWidget(edtAuthor, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(author);
    layout->addLayout(buttons);
    resize(380, 0);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    TranslateForm(this);

    const QString title = QApplication::applicationName();
    imgIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    imgIcon->setVisible(!QApplication::windowIcon().isNull());
    setWindowTitle(title + ' ' + windowTitle());
    lblTitle->setText(title);
    lblVersion->setText(lblVersion->text() + ' ' + QString::fromStdString(platform::programVersion()));
    lblData->setText(lblData->text() + ' ' + QString::fromStdString(InstalledDataVersion()));
    SetLinkHot(false);
}

void TfrmAbout::SetLinkHot(bool hot)
{
    QPalette palette = lblWebsit->palette();
    palette.setColor(QPalette::WindowText, hot ? Qt::red : Qt::blue);
    lblWebsit->setPalette(palette);
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblWebsit) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)
            SetLinkHot(true);
        else if (event->type() == QEvent::Leave)
            SetLinkHot(false);
        else if (event->type() == QEvent::MouseButtonRelease)
            OpenWebLocation(siteUrl_);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ferlio
