#include "crashreport/dialogs/exception_dialogs.h"

#include "crashreport/core/text_utils.h"
#include "crashreport/dialogs/detailed_dialog.h"
#include "crashreport/dialogs/dialog_fonts.h"
#include "crashreport/dialogs/dialog_look.h"
#include "crashreport/dialogs/system_style_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace crashtrap {

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

void messageBox(TDialogContext &ctx, const std::function<void(QDialog &)> &before)
{
    QMessageBox box(QMessageBox::Critical, q(ctx.Text(3)), q(ctx.message()), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (before)
        before(box);
    box.exec();
}

} // namespace

void ShowExceptionDialogs(TDialogState &state, TDialogContext &ctx, bool beep,
                          const std::function<void(QDialog &)> &before)
{
    state.NotShown = false;
    bool first = true;
    while (state.Type != 0) {
        if (beep && first && state.Type != 1)
            QApplication::beep();
        state.Painted = false;
        const int shown = state.Type;
        if (state.Type == 3) {
            TDetailedDialog dialog(state, ctx);
            if (before)
                before(dialog);
            dialog.exec();
        } else if (state.Type == 2) {
            TSystemStyleDialog dialog(state, ctx);
            if (before)
                before(dialog);
            dialog.exec();
            if (state.Type == 3)
                state.OpenedFromSystemStyle = true;
        } else {
            state.Painted = true;
            messageBox(ctx, before);
            state.Type = 0;
        }
        if (state.TerminateChosen && ctx.TerminateChosen && !ctx.TerminateChosen()) {
            state.TerminateChosen = false; // a handler took the choice back: the dialog asks again
            state.Type = shown;
        }
        if (!state.Painted) {
            messageBox(ctx, before);
            if (ctx.Warning)
                ctx.Warning("Cannot show the DialogBox window.");
            state.Type = 0;
            state.NotShown = true;
        }
        first = false;
    }
}

TRequestDialog::TRequestDialog(TDialogContext &ctx) : ctx_(ctx)
{
    setWindowTitle(q(ctx.Text(123)));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(q(ctx.Text(124)));
    label->setWordWrap(true);
    layout->addWidget(label);
    edit_ = new QPlainTextEdit(q(ctx.ReproduceText));
    edit_->setFont(DialogFixedFont());
    layout->addWidget(edit_, 1);
    auto *ok = new QPushButton(q(ctx.Text(125)));
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    connect(ok, &QPushButton::clicked, this, [this] {
        ctx_.ReproduceText = std::string(TrimBlanks(edit_->toPlainText().toStdString()));
        accept();
    });
    if (ctx.Options)
        ApplyDialogLook(*this, DialogLookOf(ctx.Options->DialogOptions, TDialogKind::Request),
                        q(ctx.Text(123)));
    resize(420, 260);
    const QRect work =
        ctx.WorkArea.isEmpty() ? QApplication::primaryScreen()->availableGeometry() : ctx.WorkArea;
    move(work.center() - rect().center());
}

TSendProgressDialog::TSendProgressDialog(std::function<std::string(int)> text)
{
    setWindowTitle(q(text(110)));
    auto *layout = new QHBoxLayout(this);
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    layout->addWidget(picture, 0, Qt::AlignTop);
    auto *right = new QVBoxLayout;
    status_ = new QLabel;
    status_->setMinimumWidth(300);
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    bar_->setValue(0);
    right->addWidget(status_);
    right->addWidget(bar_);
    layout->addLayout(right, 1);
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

void TSendProgressDialog::Open()
{
    bar_->setValue(0);
    show();
    QApplication::processEvents();
}

void TSendProgressDialog::SetStatus(const std::string &text)
{
    status_->setText(q(text));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSendProgressDialog::SetProgress(int percent)
{
    if (percent > bar_->value())
        bar_->setValue(std::min(percent, 100));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSendProgressDialog::Close()
{
    hide();
}

} // namespace crashtrap
