#include "platform/system/system_clock.h"

#include "platform/diag/problem_log.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace platform {
namespace {

std::function<bool(int64_t)> &handlerRef()
{
    static std::function<bool(int64_t)> handler;
    return handler;
}

bool timedatedSetTime(int64_t unixMicroseconds)
{
    QDBusInterface timedate("org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                            "org.freedesktop.timedate1", QDBusConnection::systemBus());
    if (!timedate.isValid()) {
        logProblem("Set time: timedated is not reachable");
        return false;
    }
    QDBusReply<void> reply =
        timedate.call("SetTime", QVariant::fromValue<qlonglong>(unixMicroseconds), false, true);
    if (!reply.isValid()) {
        logProblem("Set time refused: " + reply.error().message().toStdString());
        return false;
    }
    return true;
}

} // namespace

bool setSystemTime(int64_t unixMicroseconds)
{
    return handlerRef() ? handlerRef()(unixMicroseconds) : timedatedSetTime(unixMicroseconds);
}

void setSystemTimeHandler(std::function<bool(int64_t)> handler)
{
    handlerRef() = std::move(handler);
}

} // namespace platform
