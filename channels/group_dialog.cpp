#include "channels/group_dialog.h"

#include "foundation/translate_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ferlio {

TfrmGroup::TfrmGroup(GroupDialogActions actions, QWidget *owner)
    : QDialog(owner), actions_(std::move(actions))
{
    setObjectName("frmGroup");
    setWindowTitle("Group Editor");
    setModal(false);
    auto *label = new QLabel("Imput Group Name:", this);
    label->setObjectName("lblInput");
    edtInput = new QLineEdit(this);
    edtInput->setObjectName("edtInput");
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(edtInput, 1, 0, 1, 2);
    grid->addWidget(btnOk, 2, 0);
    grid->addWidget(btnCancel, 2, 1);

    connect(btnOk, &QPushButton::clicked, this, &TfrmGroup::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    TranslateForm(this);
}

void TfrmGroup::SetInput(const std::string &caption)
{
    edtInput->setText(QString::fromStdString(caption));
    edtInput->selectAll();
}

void TfrmGroup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtInput->setFocus();
}

void TfrmGroup::btnOkClick()
{
    std::string caption = edtInput->text().toStdString();
    // Nothing to do with an empty name: the dialog stays for the user to type one.
    if (caption.empty())
        return;
    auto &action = Mode == "M" ? actions_.renameGroup : actions_.addGroup;
    if (action)
        action(caption);
    close();
}

} // namespace ferlio
