// TfrmMain's share of the main timer and the update results: the tick, ThreadNotify, the timed
// shut-down and the bulletin window the timer opens.

#include "mainwindow/main_window.h"

#include "foundation/threads_manager.h"
#include "mainwindow/bulletin_window.h"
#include "mainwindow/main_timer_host.h"
#include "mainwindow/shut_down.h"

#include <QCoreApplication>
#include <QPointer>

namespace ferlio {

// The host comes first because the timer and the update results keep working through it. The
// window declares them after it, so they are also destroyed before it.
void TfrmMain::setUpTimer()
{
    timerHost_ = std::make_unique<MainTimerHost>(*this);
    timer_ = std::make_unique<TMainTimer>(settings_, *timerHost_, Clock());
    updateResults_ = std::make_unique<TUpdateResults>(*timerHost_);
    timedShutDown_ = std::make_unique<TTimedShutDown>(
        this,
        TTimedShutDown::Host {[this] { ShutdownApplication(); }, &ShutdownWindows,
                              [] { QCoreApplication::quit(); }, [this] { timer_->ShutDownCancelled(); }});
}

// A clock given in the options wins; with a null pointer the system clock is used.
const TProgramClock &TfrmMain::Clock() const
{
    return options_.clock ? *options_.clock : SystemClock();
}

void TfrmMain::tmrCheckTimer()
{
    timer_->Tick();

    std::vector<std::uint8_t> running;
    for (TJobThread *job : ThreadsManager().Jobs())
        running.push_back(job->JobId);
    // Gets the ids of the jobs the manager still holds after the tick, so a job started by that
    // tick is counted as running.
    updateResults_->CheckEndedJobs(running);
}

void TfrmMain::ThreadNotify(TJobThread *, std::uint8_t jobId, TUpdateFileRec &info, std::uint8_t status)
{
    updateResults_->ThreadNotify(jobId, info, status);
}

void TfrmMain::DoTimedShutDown()
{
    timedShutDown_->Run();
}

void MainTimerHost::ShowBulletin(int mode, const std::string &url, const std::string &size)
{
    // The bulletin window can call back after the main window is gone. The guarded pointer is null
    // by then and the callback does nothing, where a plain reference would dangle.
    QPointer<TfrmMain> main(&m_);
    ShowBulletinWindow(mode, url, size, [main] {
        if (main)
            main->MainTimer().State.TrimCountdown = 2;
    });
}

} // namespace ferlio
