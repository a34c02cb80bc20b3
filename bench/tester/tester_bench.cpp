// Wall time of the channel tester on one group of 50 channels with one local location each: 25
// good MP3 streams that answer after 0 to 800 ms, and 25 dead ones (404). Peers in the same run:
// - one bare Windows Media engine trying the same 50 locations in turn (start to playing, or to
//   the error), the least any tester can take;
// - the bound of the tester's rules: 120 s for each dead location plus the good streams' start
//   times.
// Target: the tester within 1.2 times the bare engine, far below the bound.

#include "channels/channel_tree.h"
#include "channels/radio_table.h"
#include "channels/test_window.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"
#include "platform/media/media_session.h"
#include "playback/engines/wm_player.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <clocale>
#include <cstdio>

namespace {

using namespace ferlio;
using Clock = std::chrono::steady_clock;
constexpr int kChannels = 50;

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::setExtraMediaOptions({{"ao", "null"}});

    QTemporaryDir dir;
    SetAppPathForTesting(dir.path().toStdString() + "/");
    SetCurLanguage("eng");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    const std::string wav = dir.path().toStdString() + "/tone.wav";
    test::writeBytes(wav, test::makeWav(5.0, 44100, 2));
    const std::string mp3 = test::makeMp3(wav, dir.path().toStdString() + "/tone.mp3");
    if (mp3.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the MP3\n");
        return 1;
    }

    test::HttpTestServer server;
    std::vector<std::string> locations;
    for (int i = 0; i < kChannels; ++i) {
        const std::string path = "/s" + std::to_string(i) + ".mp3";
        if (i % 2 == 0) {
            const int delayMs = (i / 2 % 5) * 200;
            server.on(path, [mp3, delayMs](const test::HttpTestServer::Request &request,
                                           test::HttpTestServer::Connection &connection) {
                if (connection.wait(std::chrono::milliseconds(delayMs)))
                    test::HttpTestServer::file(mp3, "audio/mpeg")(request, connection);
            });
        }
        locations.push_back(server.url(path));
    }

    // One bare engine, the same locations in turn.
    double goodStarts = 0, bare = 0;
    {
        QWidget panel;
        TWMPlayer engine(&panel);
        int last = 0;
        engine.OnStateChange = [&last](TPlayer *, int state) { last = state; };
        for (int i = 0; i < kChannels; ++i) {
            last = 0;
            const auto start = Clock::now();
            engine.SetUrl(locations[size_t(i)]);
            QTest::qWaitFor([&] { return last == psPlaying || last == psEngineError; }, 60000);
            const double took = seconds(start);
            bare += took;
            if (i % 2 == 0)
                goodStarts += took;
            engine.Stop();
        }
    }

    // The tester on a user group of the same 50 channels.
    {
        TRadioTable table;
        SelectTableForId(table, 100001);
        table.Open();
        std::string group = "7/-1/-101/Bench\r\n";
        for (int i = 0; i < kChannels; ++i) {
            const int id = 100001 + i;
            table.AppendRecord(std::to_string(id) + "\tChannel " + std::to_string(i) +
                               "\t\t\t\t\t\t0\t0\t\t\t\t\t\t" + locations[size_t(i)]);
            group += "\t0/-1/" + std::to_string(id) + "/Channel " + std::to_string(i) + "\r\n";
        }
        table.Close();
        platform::writeFileAtomically(GetDataPath() + "treeuser.dat", "7/-1/-101/Bench=tree_user1.dat\r\n");
        platform::writeFileAtomically(GetDataPath() + "tree_user1.dat", group);
    }
    TRadioTreeView view;
    ChannelTree tree(view);
    tree.LoadTree(-1, -1);
    tree.LoadAllGroups();
    TfrmTest tester(tree);
    tester.ShowMessage = [](const std::string &) {};
    tester.ShowFor(tree.FindGroupByKey(-101));
    const auto start = Clock::now();
    tester.btnStartClick();
    QTest::qWaitFor([&] { return !tester.Running(); }, 600000);
    const double wall = seconds(start);
    const int lines = tester.mmoOutput->toPlainText().count('\n') + 1;
    const double bound = (kChannels / 2) * double(TfrmTest::kTimeoutSeconds) + goodStarts;

    std::printf("tester: %d channels (%d dead), %d results, %.2f s\n", kChannels, kChannels / 2, lines, wall);
    std::printf("bare engine on the same locations: %.2f s (good streams' starts %.2f s)\n", bare,
                goodStarts);
    std::printf("ratio tester / bare engine: %.2f (target at most 1.20)\n", wall / bare);
    std::printf("bound of the rules (120 s per dead location + good starts): %.0f s; tester at %.4f of it\n",
                bound, wall / bound);
    return lines == kChannels ? 0 : 1;
}
