#include "crashreport/process/program_windows.h"

#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/exception_info.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace crashtrap {

namespace {

constexpr auto kGuiAnswerLimit = std::chrono::seconds(2);

// A call posted to the GUI thread: it runs only while the poster still waits for it.
struct TPostedCall {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Cancelled = false;
};

} // namespace

bool RunWithProgramWindows(const TExceptionInfo &info, const std::function<void()> &procedure)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    if (info.MainThread || info.Kind == TExceptionKind::Freeze) {
        RunOnWaitingThread(procedure);
        return true;
    }
    auto call = std::make_shared<TPostedCall>();
    QMetaObject::invokeMethod(
        app,
        [call, &procedure] {
            const std::lock_guard lock(call->Lock);
            if (call->Cancelled)
                return;
            procedure();
            call->Finished = true;
            call->Done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->Lock);
    if (!call->Done.wait_for(lock, kGuiAnswerLimit, [&] { return call->Finished; }))
        call->Cancelled = true;
    return call->Finished;
}

void BringBackMainWindow()
{
    // The main window: the first top-level window that is shown, sized and owned by no other.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->parentWidget() || window->size().isEmpty())
            continue;
        if (window->isMinimized()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
        return;
    }
}

} // namespace crashtrap
