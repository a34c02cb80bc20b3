#include "crashreport/dialogs/auto_close.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace crashtrap {

TAutoClose::TAutoClose(QWidget *dialog, int seconds) : QObject(dialog), dialog_(dialog), seconds_(seconds)
{
    if (seconds_ <= 0)
        return;
    qApp->installEventFilter(this);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (++count_ >= seconds_ && dialog_)
            dialog_->close();
    });
    timer_.start();
}

bool TAutoClose::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (auto *widget = qobject_cast<QWidget *>(watched);
            widget && dialog_ && dialog_->isAncestorOf(widget))
            count_ = 0;
        else if (watched == dialog_)
            count_ = 0;
        break;
    default:
        break;
    }
    return false;
}

} // namespace crashtrap
