/*
 * Builds a fixed-width dialog whose parts depend on option bits, and writes the user's choices
 * back into the state and context it holds by reference, so both must outlive it. An e-mail or
 * steps field that is not wanted leaves its pointer null, which finish() tests. The two buttons
 * end in finish(), the link in OpenDetails(), Escape and the close box in reject(), and each sets
 * Type before it closes. Qt routes accept and reject through done(), which settles the screenshot
 * choice.
 */
#include "crashreport/dialogs/system_style_dialog.h"

#include "crashreport/core/text_utils.h"
#include "crashreport/dialogs/auto_close.h"
#include "crashreport/dialogs/dialog_geometry.h"
#include "crashreport/dialogs/keep_in_front.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace crashtrap {

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

QLabel *wrapped(const std::string &text, bool bold = false)
{
    auto *label = new QLabel(q(text));
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace

TSystemStyleDialog::TSystemStyleDialog(TDialogState &state, TDialogContext &ctx)
    : state_(state), ctx_(ctx), offered_(ctx.sendingOffered())
{
    const TCrashOptionsRecord &o = *ctx.Options;
    const auto text = [&](int n) { return ctx.Text(n); };
    setWindowTitle(q(text(3)));
    if (o.DialogOptions & 0x20)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    // The band's 413 pixels and the layout's margin of 3 on either side make up the 419.
    setFixedWidth(419);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 8);
    auto *band = new QWidget;
    band->setObjectName("headerBand");
    band->setStyleSheet("#headerBand { background: white; border: 1px solid black; }");
    band->setFixedWidth(413);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->addWidget(wrapped(text(26), true), 1);
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    bandLayout->addWidget(picture, 0, Qt::AlignTop);
    layout->addWidget(band);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    auto *message = new QPlainTextEdit(q(ctx.message()));
    message->setObjectName("message");
    message->setReadOnly(true);
    message->setFixedHeight(message->fontMetrics().lineSpacing() * 4 + 8);
    body->addWidget(message);
    // The box is built even when it stays hidden, because finish() reads it without a null test;
    // hidden, it is unchecked and changes nothing.
    terminate_ = new QCheckBox(q(text(o.TerminateOperation == 1 ? 28 : 27)));
    terminate_->setVisible(ctx.terminateShown());
    body->addWidget(terminate_);
    if (offered_) {
        body->addWidget(wrapped(text(29), true));
        body->addWidget(wrapped(text(30)));
    }
    if (o.DialogOptions & 0x08) {
        auto *link = new QLabel(q(text(31)) + " <a href=\"details\">" + q(text(32)) + "</a>");
        link->setObjectName("detailsLink");
        link->setWordWrap(true);
        connect(link, &QLabel::linkActivated, this, [this] { OpenDetails(); });
        body->addWidget(link);
    }
    if (o.LogOptions & 0x02) {
        body->addWidget(wrapped(text(33)));
        steps_ = new QPlainTextEdit(q(ctx.ReproduceText));
        steps_->setFixedHeight(steps_->fontMetrics().lineSpacing() * 4 + 8);
        body->addWidget(steps_);
    }
    // With sending offered, the field is left out only when EmailSendMode is 1 and WebSendMode is
    // 0.
    if (offered_ && (o.EmailSendMode != 1 || o.WebSendMode != 0)) {
        body->addWidget(wrapped(text(34)));
        email_ = new QLineEdit(q(LoadUserEmail(ctx.IniFile)));
        email_->setObjectName("email");
        body->addWidget(email_);
    }
    layout->addLayout(body);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 8, 8, 0);
    const auto button = [&](const std::string &label) {
        auto *b = new QPushButton(q(label));
        // The ampersand marks the shortcut letter and takes no room, so it is not measured. A
        // label 60 pixels wide gives 84; one of 40 would give 64 and gets 75.
        b->setMinimumWidth(std::max(75, b->fontMetrics().horizontalAdvance(q(label).remove('&')) + 24));
        return b;
    };
    if (o.DialogOptions & 0x200) {
        QPushButton *help = button(text(21));
        connect(help, &QPushButton::clicked, this, [this] {
            // Closes only when a handler is set and returns true. This path goes round finish(),
            // so no e-mail check runs and no field is stored.
            if (ctx_.HelpClicked && ctx_.HelpClicked()) {
                state_.Type = 0;
                accept();
            }
        });
        buttons->addWidget(help);
    }
    buttons->addStretch(1);
    send_ = button(text(35));
    dontSend_ = button(text(offered_ && state.SendChosen ? 36 : 17));
    if (offered_) {
        buttons->addWidget(send_);
        send_->setDefault(true);
    } else {
        send_->hide();
        send_->setEnabled(false);
        dontSend_->setDefault(true);
    }
    buttons->addWidget(dontSend_);
    layout->addLayout(buttons);
    connect(send_, &QPushButton::clicked, this, [this] { finish(true); });
    connect(dontSend_, &QPushButton::clicked, this, [this] { finish(false); });

    adjustSize();
    const QRect work =
        ctx.WorkArea.isEmpty() ? QApplication::primaryScreen()->availableGeometry() : ctx.WorkArea;
    // A work area of 1920 by 1040 at the origin has its centre at 959, 519 and a dialog of 419 by
    // 300 at 209, 149, so it moves to 750, 370. The size must be final by now.
    move(work.center() - rect().center());
    new TAutoClose(this, o.AutoCloseSeconds);
    new TKeepInFront(this);
}

void TSystemStyleDialog::OpenDetails()
{
    state_.Type = 3;
    accept();
}

void TSystemStyleDialog::paintEvent(QPaintEvent *event)
{
    state_.Painted = true;
    QDialog::paintEvent(event);
}

// The address is checked whichever button was pressed, and before anything is stored, so a refused
// one leaves state and context untouched. A blank address passes, but then neither the report nor
// the saved address changes.
void TSystemStyleDialog::finish(bool send)
{
    if (email_) {
        const std::string email(TrimBlanks(email_->text().toStdString()));
        if (!email.empty() && !ValidEmail(email)) {
            QMessageBox::critical(this, q(ctx_.Text(2)), q(ctx_.Text(157)));
            return; // stays open
        }
        if (!email.empty()) {
            ctx_.ReportText = ReportWithEmail(ctx_.ReportText, email);
            SaveUserEmail(ctx_.IniFile, email);
        }
    }
    if (steps_)
        ctx_.ReproduceText = std::string(TrimBlanks(steps_->toPlainText().toStdString()));
    // With no offer, the other button leaves SendChosen as it was.
    if (send)
        state_.SendChosen = true;
    else if (offered_)
        state_.SendChosen = false;
    // An earlier choice is kept: this can set the flag but not clear it.
    state_.TerminateChosen = state_.TerminateChosen || terminate_->isChecked();
    state_.Type = 0;
    accept();
}

// Sets the choice before the base class ends the dialog, whichever way it was closed.
void TSystemStyleDialog::done(int result)
{
    // It has no screenshot check box: the screenshot goes as that box would start.
    state_.ScreenshotChosen = ctx_.Options->DialogOptions & 0x02;
    QDialog::done(result);
}

void TSystemStyleDialog::reject()
{
    // Cancelling never waits on the e-mail check: the dialog must always be closable.
    state_.SendChosen = false;
    // Type is 0 as after a button, so Cancelled tells the two apart.
    state_.Cancelled = true;
    state_.Type = 0;
    QDialog::reject();
}

} // namespace crashtrap
