#include "platform/system/power.h"

#include "platform/diag/problem_log.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace platform {
namespace {

std::function<bool()> &handlerRef()
{
    static std::function<bool()> handler;
    return handler;
}

bool logindPowerOff()
{
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", QDBusConnection::systemBus());
    if (!manager.isValid()) {
        logProblem("Power off: logind is not reachable");
        return false;
    }
    QDBusReply<void> reply = manager.call("PowerOff", false);
    if (!reply.isValid()) {
        logProblem("Power off refused: " + reply.error().message().toStdString());
        return false;
    }
    return true;
}

} // namespace

bool powerOff()
{
    return handlerRef() ? handlerRef()() : logindPowerOff();
}

void setPowerOffHandler(std::function<bool()> handler)
{
    handlerRef() = std::move(handler);
}

} // namespace platform
