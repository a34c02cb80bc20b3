/*
 * Keeps its state at file level because Qt's message handler is a plain function that carries no
 * object. The constructor stores the callback before installing the handler, and each message is
 * passed on first, then used as the moment to test the connection.
 */
#include "platform/instance/display_loss.h"

#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <utility>
#include <xcb/xcb.h>

namespace platform {

namespace {

QtMessageHandler previous = nullptr;
std::function<void()> *onLostCallback = nullptr;
bool lost = false;

bool displayConnectionBroken()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previous)
        previous(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    // Qt warns once before it ends the process on a broken connection; Xlib's handler warns too.
    if (lost || !onLostCallback || QThread::currentThread() != QCoreApplication::instance()->thread() ||
        !displayConnectionBroken())
        return;
    // Set before the call, so that a warning logged by the callback itself cannot start it again.
    lost = true;
    (*onLostCallback)();
}

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> onLost)
{
    onLostCallback = new std::function<void()>(std::move(onLost));
    lost = false;
    previous = qInstallMessageHandler(&onMessage);
}

DisplayLoss::~DisplayLoss()
{
    // Unhooked first, so that later messages do not reach a deleted callback.
    qInstallMessageHandler(previous);
    previous = nullptr;
    delete onLostCallback;
    onLostCallback = nullptr;
}

} // namespace platform
