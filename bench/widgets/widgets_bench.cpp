// bench_widgets: run by hand, offscreen. Targets: the five labels of the main face under 1 % of
// one core while they scroll; LoadSkin of the default skin under 30 ms.

#include "foundation/app_paths.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/main_face_skin.h"
#include "foundation/skin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void useDefaultSkinFolder()
{
    ferlio::SetAppPathForTesting(FERLIO_APP_DIR);
}

void BM_LoadSkin(benchmark::State &state)
{
    useDefaultSkinFolder();
    for (auto _ : state) {
        if (!ferlio::LoadSkin(ferlio::GetDefaultSkinPath()))
            state.SkipWithError("the default skin did not load");
    }
}
BENCHMARK(BM_LoadSkin)->Unit(benchmark::kMillisecond);

// The main face with its five labels (name, state, speed, elapsed, clock) all scrolling at the
// skin's delays, shown offscreen for 20 s. Reports the CPU share of one core.
void BM_ScrollLabelsCpu(benchmark::State &state)
{
    useDefaultSkinFolder();
    if (!ferlio::LoadSkin(ferlio::GetDefaultSkinPath())) {
        state.SkipWithError("the default skin did not load");
        return;
    }
    const ferlio::SkinData &skin = ferlio::SharedSkin()->current();
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        QWidget face;
        face.setFixedSize(skin.mainFace.size());
        std::vector<std::unique_ptr<ferlio::TScrollLabel>> labels;
        const ferlio::ScrollLabelStyle *styles[] = {&skin.description.NameLabel, &skin.description.StateLabel,
                                                    &skin.description.SpeedLabel, &skin.description.NameLabel,
                                                    &skin.description.StateLabel};
        for (const ferlio::ScrollLabelStyle *style : styles) {
            auto label = std::make_unique<ferlio::TScrollLabel>(&face);
            ferlio::ApplyScrollLabelStyle(*label, *style, skin.mainFace);
            label->SetCaption("Example Radio - a long title that scrolls across the face of the window");
            label->SetScroll(true);
            label->SetActive(true);
            labels.push_back(std::move(label));
        }
        face.show();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        const double cpuStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        loop.exec();
        const double cpu = processCpuSeconds() - cpuStart;
        state.SetIterationTime(wall.elapsed() / 1000.0);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / (wall.elapsed() / 1000.0);
    }
}
BENCHMARK(BM_ScrollLabelsCpu)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
