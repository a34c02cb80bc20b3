// The shipped channel library's cost at a first start: the channel tree loaded from the shipped
// files and painted, against the same with an empty Data/ folder, alternating, in one process.
// Prints the medians per language and the difference (target: under 20 ms more).
// Run: build/bench/shipped_data/shipped_data_bench [build dir]

#include "channels/channel_tree.h"
#include "foundation/app_paths.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace ferlio;

namespace {

constexpr int kRuns = 30;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + "/" + name, to + "/" + name);
}

// One first start: a fresh application folder, the tree made, loaded and painted.
// With grab set, the painted tree is saved there as a picture.
double firstStart(const QString &shipped, const std::string &language, int &nodes, const QString &grab = {})
{
    QTemporaryDir app;
    if (!shipped.isEmpty())
        copyFolder(shipped, app.filePath(QString::fromStdString("Data/" + language)));
    else
        QDir().mkpath(app.filePath(QString::fromStdString("Data/" + language)));
    SetAppPathForTesting(app.path().toStdString() + "/");
    SetCurLanguage(language);
    const auto start = std::chrono::steady_clock::now();
    TRadioTreeView view;
    ChannelTree tree(view);
    nodes = tree.LoadTree(0, 0);
    view.resize(260, 400);
    view.show();
    view.repaint();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    if (!grab.isEmpty())
        view.grab().save(grab);
    return elapsed.count();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const QString build = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(FERLIO_BINARY_DIR);
    std::printf("%d runs each, alternating, platform %s\n", kRuns, qgetenv("QT_QPA_PLATFORM").constData());
    for (const char *language : {"eng", "chs", "cht"}) {
        const QString shipped = build + "/app/Data/" + language;
        if (!QFile::exists(shipped + "/treesys.dat")) {
            std::fprintf(stderr, "no shipped data in %s\n", qPrintable(shipped));
            return 1;
        }
        std::vector<double> withData, empty;
        int shippedNodes = 0, emptyNodes = 0;
        // Warms caches and fonts; SHIPPED_DATA_GRAB=<folder> keeps a picture of each shipped tree.
        const QString grab = qEnvironmentVariable("SHIPPED_DATA_GRAB");
        firstStart(shipped, language, shippedNodes,
                   grab.isEmpty() ? QString() : grab + "/" + language + ".png");
        for (int i = 0; i < kRuns; ++i) {
            withData.push_back(firstStart(shipped, language, shippedNodes));
            empty.push_back(firstStart({}, language, emptyNodes));
        }
        const double a = median(withData), b = median(empty);
        std::printf("%s: shipped %6.2f ms (%d nodes)  empty Data/ %6.2f ms (%d nodes)  difference %+6.2f ms "
                    "(target under +20)\n",
                    language, a, shippedNodes, b, emptyNodes, a - b);
    }
    return 0;
}
