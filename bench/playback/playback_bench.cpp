// Our engines against the mpv command (--no-video --ao=null) on the same local HTTP MP3 stream at
// 128 kbit/s, paced in real time after a one-second burst as radio servers send it:
// - start: from SetUrl to state 7 (playing) against mpv's "playback restart complete", the moment
//   its first audio goes out (mpv's figure holds its process start, so ours is also given with the
//   engine's creation, and mpv's also from a running mpv told to load the stream);
// - 30 s of the stream: CPU time and peak memory of a process playing it with one engine against
//   the mpv process doing the same.
// Targets: start at most 1.1 times mpv, CPU at most 1.1 times, memory at most mpv's plus 40 MB.

#include "foundation/app_paths.h"
#include "platform/media/media_session.h"
#include "playback/engines/flv_player.h"
#include "playback/engines/r_player.h"
#include "playback/engines/wm_player.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace ferlio;
using Clock = std::chrono::steady_clock;
constexpr int bytesPerSecond = 16000; // 128 kbit/s
constexpr int playSeconds = 30;
constexpr int startRuns = 5;

std::unique_ptr<TPlayer> makeEngine(const std::string &kind, QWidget *panel)
{
    if (kind == "RPlayer")
        return std::make_unique<TRPlayer>(panel);
    if (kind == "FlvPlayer")
        return std::make_unique<TFlvPlayer>(panel);
    return std::make_unique<TWMPlayer>(panel);
}

// The Flash engine loads its movie from the application folder.
void prepareAppFolder(QTemporaryDir &dir)
{
    SetAppPathForTesting(dir.path().toStdString() + "/");
    QDir().mkpath(dir.path() + "/Script");
    test::writeBytes(dir.path().toStdString() + "/Script/fesf8.dat", "movie");
    platform::setExtraMediaOptions({{"ao", "null"}});
}

// An endless stream of the MP3 looped: one second at once, then in real time.
test::HttpTestServer::Handler liveStream(std::string mp3)
{
    return [mp3](const test::HttpTestServer::Request &, test::HttpTestServer::Connection &c) {
        if (!c.send("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-br: 128\r\n\r\n"))
            return;
        const auto start = Clock::now();
        std::size_t offset = 0, sent = 0;
        for (int tick = 0;; ++tick) {
            // Ten pieces a second, each due at its own time, so pauses do not add up.
            std::size_t due = bytesPerSecond + static_cast<std::size_t>(tick) * bytesPerSecond / 10;
            std::string piece;
            while (sent + piece.size() < due) {
                std::size_t take = std::min(due - sent - piece.size(), mp3.size() - offset);
                piece.append(mp3, offset, take);
                offset = (offset + take) % mp3.size();
            }
            if (!c.send(piece))
                return;
            sent += piece.size();
            auto next = start + std::chrono::milliseconds(100 * (tick + 1));
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (wait.count() > 0 && !c.wait(wait))
                return;
        }
    };
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct StartTimes {
    double fromSetUrl = -1;   // SetUrl to state 7
    double withCreation = -1; // engine creation, then SetUrl to state 7
};

StartTimes ourStart(const std::string &kind, const std::string &url)
{
    QWidget panel;
    const auto created = Clock::now();
    auto engine = makeEngine(kind, &panel);
    bool playing = false;
    engine->OnStateChange = [&](TPlayer *, int state) { playing = playing || state == 7; };
    const auto start = Clock::now();
    engine->SetUrl(url);
    if (!waitFor([&] { return playing; }, 20000))
        return {};
    const auto now = Clock::now();
    engine->OnStateChange = nullptr;
    return {std::chrono::duration<double>(now - start).count(),
            std::chrono::duration<double>(now - created).count()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

pid_t spawn(const std::vector<std::string> &args, int *outFd)
{
    int pipeFds[2] = {-1, -1};
    if (outFd && pipe(pipeFds) != 0)
        return -1;
    // Built before fork: the child of a threaded process must not allocate.
    std::vector<char *> argv;
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (outFd) {
            dup2(pipeFds[1], 1);
            dup2(pipeFds[1], 2);
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (outFd) {
        close(pipeFds[1]);
        *outFd = pipeFds[0];
    }
    return pid;
}

std::vector<std::string> mpvCommand(const std::string &url)
{
    return {"mpv", "--no-config", "--no-video", "--ao=null", "--msg-level=all=error,cplayer=v", url};
}

// Seconds from starting mpv to its first audio output, or -1.
double mpvStart(const std::string &url)
{
    int fd = -1;
    const auto start = Clock::now();
    pid_t pid = spawn(mpvCommand(url), &fd);
    if (pid < 0)
        return -1;
    std::string out;
    double seconds = -1;
    char buffer[4096];
    while (seconds < 0) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.find("playback restart complete") != std::string::npos)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fd);
    return seconds;
}

// The same from a running mpv (--idle, commands over its IPC socket): from "loadfile" to its
// "playback-restart" event, without mpv's process start. Median seconds, or -1.
double mpvWarmStart(const std::string &url, const std::string &socketPath, int runs)
{
    int fd = -1;
    pid_t pid = spawn({"mpv", "--no-config", "--no-video", "--ao=null", "--idle=yes", "--really-quiet",
                       "--input-ipc-server=" + socketPath},
                      &fd);
    if (pid < 0)
        return -1;
    int ipc = -1;
    for (int i = 0; i < 200 && ipc < 0; ++i) {
        ipc = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        if (connect(ipc, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(ipc);
            ipc = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::vector<double> times;
    std::string pending;
    char buffer[4096];
    for (int run = 0; ipc >= 0 && run < runs; ++run) {
        const std::string command = "{\"command\": [\"loadfile\", \"" + url + "\", \"replace\"]}\n";
        const auto start = Clock::now();
        if (write(ipc, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
            break;
        bool restarted = false;
        while (!restarted) {
            ssize_t n = read(ipc, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                restarted = restarted || pending.compare(0, end, "{\"event\":\"playback-restart\"}") == 0;
                pending.erase(0, end + 1);
            }
        }
        if (!restarted)
            break;
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (ipc >= 0)
        close(ipc);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fd);
    return times.size() == static_cast<std::size_t>(runs) ? median(times) : -1;
}

struct Usage {
    double cpuSeconds = -1;
    double peakMb = -1;
};

// Runs the command for the play time, then ends it, and gives what it used.
Usage measure(const std::vector<std::string> &args)
{
    int fd = -1; // swallowed output
    pid_t pid = spawn(args, &fd);
    if (pid < 0)
        return {};
    std::thread drain([fd] {
        char buffer[4096];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(playSeconds));
    // The peak of the process's own memory: ru_maxrss would also hold what the forked copy of
    // this program had before exec.
    double peakKb = -1;
    std::ifstream procStatus("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(procStatus, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            peakKb = std::atof(line.c_str() + 6);
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    drain.join();
    close(fd);
    Usage result;
    result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                        usage.ru_stime.tv_usec / 1e6;
    result.peakMb = peakKb / 1024.0;
    return result;
}

// The child of `measure` for our side: one engine plays the stream until it is ended.
int playChild(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    prepareAppFolder(dir);
    QWidget panel;
    auto engine = makeEngine(argv[2], &panel);
    engine->OnStateChange = [](TPlayer *, int state) {
        if (state == 99)
            std::fprintf(stderr, "engine failed\n");
    };
    engine->SetUrl(argv[3]);
    return app.exec();
}

std::string verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--play") == 0)
        return playChild(argc, argv);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    prepareAppFolder(dir);
    std::string wav = dir.path().toStdString() + "/tone.wav";
    test::writeBytes(wav, test::makeWav(10.0, 44100, 2));
    std::string mp3 = test::makeMp3(wav, dir.path().toStdString() + "/tone.mp3");
    if (mp3.empty()) {
        std::fprintf(stderr, "cannot make the MP3 (ffmpeg missing?)\n");
        return 1;
    }
    test::HttpTestServer server;
    server.on("/live.mp3", liveStream(mp3));
    const std::string url = server.url("/live.mp3");

    std::printf("start: SetUrl to state 7 against mpv's first audio output, median of %d runs\n", startRuns);
    std::vector<double> theirs;
    for (int i = 0; i < startRuns; ++i)
        theirs.push_back(mpvStart(url));
    const double mpvSeconds = median(theirs);
    const double mpvWarm = mpvWarmStart(url, dir.path().toStdString() + "/mpv.socket", startRuns);
    std::printf("  %-10s %7.3f s  (a running mpv, loadfile to playback-restart: %.3f s)\n", "mpv", mpvSeconds,
                mpvWarm);
    // Interleaved, after one uncounted round: the first starts in a process are slower for any kind.
    const char *const kinds[] = {"WMPlayer", "RPlayer", "FlvPlayer"};
    std::vector<double> fromSetUrl[3], withCreation[3];
    for (int i = -1; i < startRuns; ++i) {
        for (int k = 0; k < 3; ++k) {
            StartTimes times = ourStart(kinds[k], url);
            if (i < 0)
                continue;
            fromSetUrl[k].push_back(times.fromSetUrl);
            withCreation[k].push_back(times.withCreation);
        }
    }
    for (int k = 0; k < 3; ++k) {
        const double seconds = median(fromSetUrl[k]);
        const double ratio = seconds / mpvSeconds;
        std::printf("  %-10s %7.3f s  ratio %.2f (target <= 1.1) %s;  with engine creation %.3f s;  "
                    "against the running mpv %.2f\n",
                    kinds[k], seconds, ratio, verdict(seconds > 0 && ratio <= 1.1).c_str(),
                    median(withCreation[k]), seconds / mpvWarm);
    }

    std::printf("%d s of the stream: CPU time and peak memory of the process, better of two rounds\n",
                playSeconds);
    // The better of two interleaved rounds for each program: load from other work only adds.
    std::vector<std::vector<std::string>> commands = {mpvCommand(url)};
    for (const char *kind : kinds)
        commands.push_back({argv[0], "--play", kind, url});
    std::vector<Usage> best(commands.size());
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            Usage usage = measure(commands[i]);
            if (best[i].cpuSeconds < 0 || usage.cpuSeconds < best[i].cpuSeconds)
                best[i].cpuSeconds = usage.cpuSeconds;
            if (best[i].peakMb < 0 || usage.peakMb < best[i].peakMb)
                best[i].peakMb = usage.peakMb;
        }
    }
    const Usage &mpvUsage = best[0];
    std::printf("  %-10s cpu %6.2f s  peak %6.1f MB\n", "mpv", mpvUsage.cpuSeconds, mpvUsage.peakMb);
    for (int k = 0; k < 3; ++k) {
        const Usage &ours = best[k + 1];
        const double cpuRatio = ours.cpuSeconds / mpvUsage.cpuSeconds;
        const double extraMb = ours.peakMb - mpvUsage.peakMb;
        std::printf("  %-10s cpu %6.2f s  ratio %.2f (target <= 1.1) %s;  peak %6.1f MB, %+.1f MB "
                    "(target <= +40) %s\n",
                    kinds[k], ours.cpuSeconds, cpuRatio, verdict(cpuRatio <= 1.1).c_str(), ours.peakMb,
                    extraMb, verdict(extraMb <= 40).c_str());
    }
    return 0;
}
