#include "channels/set_channel_dialog.h"

#include "foundation/app_paths.h"
#include "foundation/translate_form.h"
#include "platform/ini/ini_file.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ferlio {

namespace {

constexpr const char *kSection = "Channel";

// A line break typed or pasted into the name would split the INI line and add a stray key.
std::string iniValue(const std::string &text)
{
    QString value = QString::fromStdString(text);
    value.replace('\r', ' ').replace('\n', ' ');
    return value.trimmed().toStdString();
}

} // namespace

TfrmSetChannel::TfrmSetChannel(SetChannelDialogActions actions, QWidget *owner)
    : QDialog(owner), actions_(std::move(actions))
{
    setObjectName("frmSetChannel");
    setWindowTitle("Set Channel");
    setModal(false);
    auto *numLabel = new QLabel("Channel:", this);
    numLabel->setObjectName("lblNum");
    NumCmb = new QComboBox(this);
    NumCmb->setObjectName("NumCmb");
    for (int i = 1; i <= kNumbers; ++i)
        NumCmb->addItem(QString::number(i));
    auto *newLabel = new QLabel("New Radio Name:", this);
    newLabel->setObjectName("lblNew");
    NewEdit = new QLineEdit(this);
    NewEdit->setObjectName("NewEdit");
    auto *oldLabel = new QLabel("Old Radio Name:", this);
    oldLabel->setObjectName("lblOld");
    OldEdit = new QLineEdit(this);
    OldEdit->setObjectName("OldEdit");
    btnSet = new QPushButton("Set", this);
    btnSet->setObjectName("btnSet");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    // Enter moves the focus here, so no button may take it as a default.
    btnSet->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(numLabel, 0, 0);
    grid->addWidget(NumCmb, 0, 1);
    grid->addWidget(newLabel, 1, 0);
    grid->addWidget(NewEdit, 1, 1);
    grid->addWidget(oldLabel, 2, 0);
    grid->addWidget(OldEdit, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSet);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setTabOrder(NumCmb, NewEdit);
    setTabOrder(NewEdit, OldEdit);
    setTabOrder(OldEdit, btnSet);
    setTabOrder(btnSet, btnClose);

    for (QWidget *w :
         {static_cast<QWidget *>(NumCmb), static_cast<QWidget *>(NewEdit), static_cast<QWidget *>(OldEdit)})
        w->installEventFilter(this);
    connect(NumCmb, &QComboBox::currentIndexChanged, this, &TfrmSetChannel::numChanged);
    connect(btnSet, &QPushButton::clicked, this, &TfrmSetChannel::btnSetClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    TranslateForm(this);
}

void TfrmSetChannel::SetNewName(const std::string &text)
{
    NewEdit->setText(QString::fromStdString(text));
}

void TfrmSetChannel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    platform::IniFile ini(GetUserIniFile());
    int last = ini.readInteger(kSection, "LastNum", -1);
    int next = last + 1;
    if (next < 0 || next >= NumCmb->count())
        next = 0;
    selectNumber(next);
}

bool TfrmSetChannel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSetChannel::selectNumber(int index)
{
    if (NumCmb->currentIndex() == index)
        numChanged(index);
    else
        NumCmb->setCurrentIndex(index);
}

void TfrmSetChannel::numChanged(int index)
{
    std::string value;
    if (index >= 0) {
        platform::IniFile ini(GetUserIniFile());
        if (ini.usable())
            value = ini.readString(kSection, NumCmb->itemText(index).toStdString());
    }
    OldEdit->setText(QString::fromStdString(value));
}

void TfrmSetChannel::btnSetClick()
{
    int index = NumCmb->currentIndex();
    if (index >= 0) {
        platform::IniFile ini(GetUserIniFile());
        bool ok = ini.writeString(kSection, NumCmb->itemText(index).toStdString(),
                                  iniValue(NewEdit->text().toStdString())) &&
                  ini.writeInteger(kSection, "LastNum", index);
        if (!ok && actions_.showMessage)
            actions_.showMessage("Cannot write " + ini.path());
    }
    if (actions_.loadChannelButtons)
        actions_.loadChannelButtons();
    int next = index + 1;
    if (next < 0 || next >= NumCmb->count())
        next = 0;
    selectNumber(next);
}

} // namespace ferlio
