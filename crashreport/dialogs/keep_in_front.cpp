/*
 * Remembers the windows open when the dialog starts, then polls the active window and raises the
 * dialog whenever a later, unrelated one has taken the activation.
 */
#include "crashreport/dialogs/keep_in_front.h"

#include <QApplication>
#include <QWidget>

namespace crashtrap {

TKeepInFront::TKeepInFront(QWidget *dialog) : QObject(dialog), dialog_(dialog)
{
    // Kept as QPointer, so a window destroyed later turns null and a new one at its address is not
    // mistaken for it.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != dialog)
            before_.append(window);
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
}

void TKeepInFront::tick()
{
    ++ticks_;
    if (!dialog_ || !dialog_->isVisible() || (dialog_->windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    QWidget *active = QApplication::activeWindow();
    if (!active || active == dialog_ || before_.contains(active))
        return;
    for (QWidget *owner = active; owner; owner = owner->parentWidget())
        if (owner == dialog_)
            return;
    dialog_->raise();
    dialog_->activateWindow();
}

} // namespace crashtrap
