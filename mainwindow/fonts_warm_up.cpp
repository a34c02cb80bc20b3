#include "mainwindow/fonts_warm_up.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

namespace ferlio {

FontsWarmUp::FontsWarmUp() : worker_([this](std::stop_token stop) { run(stop); }) {}

void FontsWarmUp::applicationBuilt()
{
    {
        const std::lock_guard lock(mutex_);
        applicationBuilt_ = true;
    }
    changed_.notify_all();
}

void FontsWarmUp::finish()
{
    if (!worker_.joinable())
        return;
    worker_.request_stop();
    worker_.join();
}

void FontsWarmUp::run(const std::stop_token &stop)
{
    // Should a text be laid out first, Qt's own call loads fontconfig too: wasted, never wrong.
    FcInit();
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [this] { return applicationBuilt_; }))
        return;
    lock.unlock();
    QFontDatabase::families();
}

} // namespace ferlio
