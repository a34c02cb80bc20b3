#include "channels/rename_dialog.h"

#include "foundation/translate_form.h"
#include "platform/fs/files.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace ferlio {

namespace {

// A copy that refuses an existing target, removed again when the copy fails.
bool copyThenDelete(const std::string &from, const std::string &to)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(from, ec))
        return false;
    platform::ScopedFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return false;
    platform::ScopedFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid())
        return false;
    bool ok = platform::copyRest(in, out);
    if (::close(out.release()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(to.c_str());
        return false;
    }
    return ::unlink(from.c_str()) == 0;
}

} // namespace

bool MoveFileNoReplace(const std::string &from, const std::string &to)
{
    if (from.empty() || to.empty())
        return false;
    // Plain rename() would replace an existing target; this one refuses it atomically.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV)
        return copyThenDelete(from, to);
    if (errno == EINVAL || errno == ENOSYS) {
        // File systems without the flag: a hard link also refuses an existing target.
        if (::link(from.c_str(), to.c_str()) == 0)
            return ::unlink(from.c_str()) == 0;
        if (errno == EXDEV || errno == EPERM)
            return copyThenDelete(from, to);
    }
    return false;
}

TfrmRename::TfrmRename(RenameDialogActions actions, QWidget *owner)
    : QDialog(owner), actions_(std::move(actions))
{
    setObjectName("frmRename");
    setWindowTitle("Rename");
    setModal(false);
    auto *oldLabel = new QLabel("Old:", this);
    oldLabel->setObjectName("lblOld");
    OldEdit = new QLineEdit(this);
    OldEdit->setObjectName("OldEdit");
    auto *newLabel = new QLabel("New:", this);
    newLabel->setObjectName("lblNew");
    NewEdit = new QLineEdit(this);
    NewEdit->setObjectName("NewEdit");
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(oldLabel, 0, 0);
    grid->addWidget(OldEdit, 0, 1, 1, 2);
    grid->addWidget(newLabel, 1, 0);
    grid->addWidget(NewEdit, 1, 1, 1, 2);
    grid->addWidget(btnOk, 2, 1);
    grid->addWidget(btnCancel, 2, 2);

    connect(btnOk, &QPushButton::clicked, this, &TfrmRename::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(OldEdit, &QLineEdit::returnPressed, this, &TfrmRename::btnOkClick);
    connect(NewEdit, &QLineEdit::returnPressed, this, &TfrmRename::btnOkClick);
    TranslateForm(this);
}

void TfrmRename::ShowFor(const std::string &path)
{
    OldEdit->setText(QString::fromStdString(path));
    NewEdit->setText(QString::fromStdString(path));
    show();
    raise();
    NewEdit->setFocus();
}

void TfrmRename::btnOkClick()
{
    std::string from = OldEdit->text().toStdString();
    std::string to = NewEdit->text().toStdString();
    if (MoveFileNoReplace(from, to) && actions_.setSelectedEntry)
        actions_.setSelectedEntry(to);
    close();
}

} // namespace ferlio
