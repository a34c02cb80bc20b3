// The video window's play path against the mpv command on the same local HTTP MP3 stream (128
// kbit/s, one second at once, then in real time, as radio servers send it):
// - start: from PlayChannel with a user channel's id (table read, engine made, location started) to
//   state 7 against `mpv --no-video` from its start to "playback restart complete" (its first audio
//   out); a new window each run, so that no engine is reused. Target: at most 1.1 times mpv.
// - reconnect: a channel that played, its server drops the stream; from the drop to state 7 again,
//   against RetryDelay. Target: at most RetryDelay + 1 s.

#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "platform/media/media_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"
#include "video/ferlio_video.h"
#include "video/tests/fake_video_host.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ferlio;
using Clock = std::chrono::steady_clock;
constexpr int kBytesPerSecond = 16000; // 128 kbit/s
constexpr int kRuns = 5;
constexpr int kRetryDelay = 3;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The MP3 looped, one second at once and then a tenth of a second every 100 ms; the connection is
// closed after dropAfter seconds (0: never), and the moment of that is kept in droppedAt.
test::HttpTestServer::Handler pacedStream(std::string mp3, int dropAfter, std::atomic<Clock::rep> *droppedAt)
{
    return [=](const test::HttpTestServer::Request &, test::HttpTestServer::Connection &c) {
        if (!c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-br: 128\r\n\r\n"))
            return;
        const auto start = Clock::now();
        std::size_t offset = 0;
        for (int tick = 0; dropAfter == 0 || tick < dropAfter * 10; ++tick) {
            std::string piece;
            std::size_t size = tick == 0 ? kBytesPerSecond : kBytesPerSecond / 10;
            while (piece.size() < size) {
                std::size_t take = std::min(size - piece.size(), mp3.size() - offset);
                piece.append(mp3, offset, take);
                offset = (offset + take) % mp3.size();
            }
            if (!c.send(piece))
                return;
            auto next = start + std::chrono::milliseconds(100 * (tick + 1));
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (wait.count() > 0 && !c.wait(wait))
                return;
        }
        c.close();
        if (droppedAt)
            droppedAt->store(Clock::now().time_since_epoch().count());
    };
}

// Runs the event loop (deferred deletions included) until the condition holds; false after ms.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QEventLoop loop;
    QTimer poll, limit;
    bool met = condition();
    if (met)
        return true;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        }
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    limit.setSingleShot(true);
    limit.start(ms);
    loop.exec();
    return met;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Seconds from starting mpv to its first audio output, or -1.
double mpvStart(const std::string &url)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::vector<std::string> args = {
        "mpv", "--no-config", "--no-video", "--ao=null", "--msg-level=all=error,cplayer=v", url};
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    double result = -1;
    char buffer[4096];
    while (result < 0) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.find("playback restart complete") != std::string::npos)
            result = seconds(start, Clock::now());
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    return result;
}

// Seconds from PlayChannel to state 7 in a new window, or -1.
double ourStart(int id)
{
    test::FakeVideoHost host;
    TPlayback playback(host);
    TfrmFerlioVideo video(host, playback);
    const auto start = Clock::now();
    playback.PlayChannel(id);
    if (!waitFor([&] { return host.lastIndicator() == piPlaying; }, 20000))
        return -1;
    return seconds(start, Clock::now());
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    SetAppPathForTesting(dir.path().toStdString() + "/");
    SetCurLanguage("eng");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    platform::setExtraMediaOptions({{"ao", "null"}});
    std::string wav = dir.path().toStdString() + "/tone.wav";
    test::writeBytes(wav, test::makeWav(10.0, 44100, 2));
    std::string mp3 = test::makeMp3(wav, dir.path().toStdString() + "/tone.mp3");
    if (mp3.empty()) {
        std::fprintf(stderr, "cannot make the MP3 (ffmpeg missing?)\n");
        return 1;
    }
    test::HttpTestServer server;
    std::atomic<Clock::rep> droppedAt {0};
    server.on("/live.mp3", pacedStream(mp3, 0, nullptr));
    server.on("/drop.mp3", pacedStream(mp3, 4, &droppedAt));
    {
        TRadioTable table;
        SelectTableForId(table, 100001);
        table.Open();
        table.AppendRecord("100001\tLive\t\t\t\t\t\t2\t\t\t\t\t\t\t" + server.url("/live.mp3"));
        table.AppendRecord("100002\tDrop\t\t\t\t\t\t2\t\t\t\t\t\t\t" + server.url("/drop.mp3"));
        table.Close();
    }

    std::printf("start: channel id to state 7 against mpv --no-video to its first audio, median of %d\n",
                kRuns);
    std::vector<double> ours, theirs;
    ourStart(100001); // uncounted: the first start in a process loads libraries
    for (int i = 0; i < kRuns; ++i) {
        theirs.push_back(mpvStart(server.url("/live.mp3")));
        ours.push_back(ourStart(100001));
    }
    const double mpv = median(theirs), video = median(ours);
    std::printf("  mpv          %6.3f s\n  video window %6.3f s  ratio %.2f (target <= 1.1) %s\n", mpv, video,
                video / mpv, video > 0 && video / mpv <= 1.1 ? "met" : "NOT MET");

    std::printf("reconnect: server drop to state 7 again, RetryDelay %d s, median of %d\n", kRetryDelay,
                kRuns);
    std::vector<double> reconnects;
    for (int i = 0; i < kRuns; ++i) {
        test::FakeVideoHost host;
        TPlayback playback(host);
        TfrmFerlioVideo video(host, playback);
        host.reconnection = {.Reconnect = true, .RetryNum = 0, .RetryDelay = kRetryDelay};
        droppedAt = 0;
        playback.PlayChannel(100002);
        if (!waitFor([&] { return host.lastIndicator() == piPlaying; }, 20000) ||
            !waitFor([&] { return droppedAt != 0 && host.lastIndicator() == piStopped; }, 20000)) {
            reconnects.push_back(-1);
            continue;
        }
        bool again = waitFor([&] { return host.lastIndicator() == piPlaying; }, 20000);
        const Clock::time_point dropped {Clock::duration(droppedAt.load())};
        reconnects.push_back(again ? seconds(dropped, Clock::now()) : -1);
    }
    const double reconnect = median(reconnects);
    std::printf("  drop to audio again %6.3f s (target <= %d s) %s\n", reconnect, kRetryDelay + 1,
                reconnect > 0 && reconnect <= kRetryDelay + 1 ? "met" : "NOT MET");
    return 0;
}
