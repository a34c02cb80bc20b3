#include "mainwindow/adjust_time_sntp.h"

#include "foundation/log.h"
#include "platform/net/sntp_client.h"
#include "platform/system/system_clock.h"

#include <QEventLoop>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace ferlio {
namespace {

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the worker and the waiting loop share; the worker may outlive the loop.
struct Exchange {
    std::mutex mutex;
    QEventLoop *loop = nullptr;
    bool done = false;
    platform::SntpResult result;
};

std::string describe(const platform::SntpResult &result)
{
    using Status = platform::SntpResult::Status;
    switch (result.status) {
    case Status::KissOfDeath:
        return "server refused (kiss code " + result.detail + ")";
    case Status::BadReply:
        return "bad reply: " + result.detail;
    case Status::TimedOut:
        return "no answer";
    case Status::HostNotFound:
        return "host not found: " + result.detail;
    default:
        return result.detail;
    }
}

} // namespace

double TMySNTP::GetDateTime()
{
    auto exchange = std::make_shared<Exchange>();
    QEventLoop loop;
    exchange->loop = &loop;
    std::thread([exchange, host = Host, port = Port, timeout = ReceiveTimeout] {
        platform::SntpResult result = platform::querySntp(host, port, timeout);
        std::lock_guard lock(exchange->mutex);
        exchange->result = result;
        exchange->done = true;
        if (exchange->loop)
            QMetaObject::invokeMethod(exchange->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();
    for (;;) {
        {
            std::lock_guard lock(exchange->mutex);
            if (exchange->done) {
                exchange->loop = nullptr;
                break;
            }
        }
        loop.exec();
    }
    const platform::SntpResult &result = exchange->result;
    using Status = platform::SntpResult::Status;
    if (result.status == Status::ZeroTime) {
        WriteLog("TMySNTP(" + Host + "): the server answered without a time");
        return 0;
    }
    if (result.status != Status::Ok)
        throw ESNTPError(Host + ": " + describe(result));
    server_ = result.serverUnixSeconds;
    local_ = result.localUnixSeconds;
    arrivedMonotonic_ = monotonicSeconds();
    return server_;
}

bool TMySNTP::SyncTime()
{
    if (server_ == 0)
        return false;
    double now = server_ + (monotonicSeconds() - arrivedMonotonic_);
    return platform::setSystemTime(static_cast<int64_t>(std::llround(now * 1e6)));
}

} // namespace ferlio
