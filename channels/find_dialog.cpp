#include "channels/find_dialog.h"

#include "foundation/controls/radio_group.h"
#include "foundation/lang_strings.h"
#include "foundation/translate_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferlio {

TfrmFind::TfrmFind(FindDialogActions actions, QWidget *owner) : QDialog(owner), actions_(std::move(actions))
{
    setObjectName("frmFind");
    setWindowTitle("Find");
    setModal(false);
    auto *label = new QLabel("Fi&nd what:", this);
    label->setObjectName("lblInput");
    edtInput = new QLineEdit(this);
    edtInput->setObjectName("edtInput");
    label->setBuddy(edtInput);
    chkMatchCase = new QCheckBox("Match &Case", this);
    chkMatchCase->setObjectName("chkMatchCase");
    rgTurn = new TRadioGroup(this);
    rgTurn->setObjectName("rgTurn");
    rgTurn->setTitle("Direction");
    rgTurn->setItems({"&Up", "&Down"});
    rgTurn->setItemIndex(1);
    rgMode = new TRadioGroup(this);
    rgMode->setObjectName("rgMode");
    rgMode->setTitle("Mode");
    rgMode->setItems({"&Vague", "&Exact"});
    rgMode->setItemIndex(0);
    btnFind = new QPushButton("&Find", this);
    btnFind->setObjectName("btnFind");
    btnFind->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edtInput, 0, 1, 1, 2);
    grid->addWidget(btnFind, 0, 3);
    grid->addWidget(chkMatchCase, 1, 0);
    grid->addWidget(rgTurn, 1, 1);
    grid->addWidget(rgMode, 1, 2);
    grid->addWidget(btnCancel, 1, 3, Qt::AlignTop);

    connect(btnFind, &QPushButton::clicked, this, &TfrmFind::btnFindClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    TranslateForm(this);
}

bool TfrmFind::Settings(FindSettings &settings) const
{
    settings.text = edtInput->text().toStdString();
    settings.direction = rgTurn->itemIndex();
    settings.matchCase = chkMatchCase->isChecked();
    settings.mode = rgMode->itemIndex();
    return !settings.text.empty();
}

void TfrmFind::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtInput->setFocus();
}

void TfrmFind::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (actions_.resetFind)
        actions_.resetFind();
}

void TfrmFind::btnFindClick()
{
    FindSettings s;
    Settings(s);
    bool tree = actions_.treeShown && actions_.treeShown();
    auto &find = tree ? actions_.findNode : actions_.findMusic;
    bool found = find && find(s, true);
    if (!found && actions_.showMessage)
        actions_.showMessage(LangStrings(57) + " \"" + s.text + "\"");
}

} // namespace ferlio
