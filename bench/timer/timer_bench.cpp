// The cost of one tick of the main timer (it runs once a second), against the same tick with an
// empty plan list and an idle info bar as the peer. The plan list holds 1,000 tasks of every kind
// that do not start, so that every tick checks them all; the info bar shows its next entry at every
// tick. The clock display goes to real labels. Prints the share of one core the tick takes.

#include "foundation/app_paths.h"
#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"
#include "mainwindow/main_timer.h"
#include "mainwindow/tests/fake_timer_host.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace ferlio;

// The clock display goes to real labels; the other calls are noted and dropped after each tick.
class LabelHost : public test::FakeTimerHost {
public:
    LabelHost() { browser = false; }
    void ShowClock(const std::string &text) override
    {
        label.SetCaption(QString::fromStdString(text));
        digits.SetValue(QString::fromStdString(text));
    }

    TScrollLabel label;
    TDigitsPanel digits;
};

struct Fixture {
    explicit Fixture(int tasks)
    {
        SetAppPathForTesting(dir.path().toStdString() + "/");
        settings.AutoUpdate = false;
        settings.TimingPlay = settings.TimingRecord = settings.TimingShutDown = settings.AutoTalkClock = true;
        settings.TimingPlayTime = settings.ShutDownTime = settings.TimingRecordStartTime = 0.25;
        for (int i = 0; i < tasks; ++i) {
            auto item = std::make_unique<TPlanItem>();
            item->TimeType = static_cast<std::uint8_t>(i % 3);
            item->Start = item->TimeType == ttOnce ? 46000 + i : (i % 7) + 0.9;
            item->End = item->Start + 0.05;
            item->ChannelID = 100001 + i;
            plans.Add(std::move(item));
        }
        clock.Set(46372.5);
        timer =
            std::make_unique<TMainTimer>(settings, host, clock, [this]() -> TPlanList & { return plans; });
        timer->State.FirstCheckPending = false;
    }

    QTemporaryDir dir;
    MainSettings settings;
    LabelHost host;
    TManualClock clock;
    TPlanList plans {dir.path().toStdString() + "/plan.dat"};
    std::unique_ptr<TMainTimer> timer;
};

void tick(benchmark::State &state, int tasks, bool infoBar)
{
    Fixture f(tasks);
    if (infoBar)
        f.timer->SetInfoItems(
            "Uhttp://127.0.0.1/a.htm\tF\tUhttp://127.0.0.1/b.htm\tF\tUhttp://127.0.0.1/c.htm", 5);
    for (auto _ : state) {
        if (infoBar)
            f.timer->State.InfoBarCountdown = 1;
        f.timer->Tick();
        f.clock.AdvanceSeconds(1);
        f.host.calls.clear();
    }
}

void BM_TickPeer_NoTasksIdleInfoBar(benchmark::State &state)
{
    tick(state, 0, false);
}
void BM_Tick_1000TasksInfoBar(benchmark::State &state)
{
    tick(state, 1000, true);
}
BENCHMARK(BM_TickPeer_NoTasksIdleInfoBar);
BENCHMARK(BM_Tick_1000TasksInfoBar);

// Prints each tick's share of one core (one tick per second) and the ratio to the peer.
class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const double seconds = run.GetAdjustedCPUTime() / 1e9;
            if (run.benchmark_name().find("Peer") != std::string::npos)
                peer_ = seconds;
            std::printf("  %s: %.5f %% of one core", run.benchmark_name().c_str(), seconds * 100);
            if (peer_ > 0)
                std::printf(", %.1f x the peer", seconds / peer_);
            std::printf(" (target below 1 %%)\n");
        }
    }

private:
    double peer_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
