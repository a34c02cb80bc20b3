// The end of a desktop session under the real Ferlio: an X server and a sound server of the test's
// own are ended (the X server alone, or both together) while a channel plays and the talking clock
// speaks or a recording runs. Every round must save User.ini through the program's shut-down, leave
// no crash report, core or stray file, and leave a recording that plays.

#include "foundation/shared_routines.h"
#include "platform/fs/files.h"
#include "tests/support/media_files.h"

#include "mainwindow/tests/private_display.h"
#include "mainwindow/tests/program_environment.h"
#include "mainwindow/tests/test_files.h"
#include "recording/tests/recording_test_files.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;
namespace fs = std::filesystem;

// Each test case repeats one whole session ten times, every time with a fresh program folder, X
// server and sound server. A session starts the program against those servers, waits until its
// stream shows up in the sound server, sets off the clock or a recording by a key press, and then
// kills the display, with or without the sound server. The program is never told to end: it has to
// notice the loss itself, and the files it leaves are checked once it has. The radio stream it
// plays is made once per test case and served through all its rounds.
constexpr int kRounds = 10;

void endProcess(QProcess &process)
{
    // The tests kill these servers by process id as well, so the process may already be gone when
    // its owner's destructor comes here.
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(30000);
}

// A PulseAudio server of the test's own with a null output, reached through its socket.
class PrivateSoundServer {
public:
    // The folder must end with a slash, since names are simply appended: "pulse/" gives the socket
    // "pulse/native".
    explicit PrivateSoundServer(const std::string &folder) : socket_(folder + "native")
    {
        fs::create_directories(folder + "run");
        // A runtime folder has to be closed to other users, or PulseAudio refuses it.
        fs::permissions(folder + "run", fs::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(folder));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder + "run"));
        env.insert("PULSE_RUNTIME_PATH", QString::fromStdString(folder + "run"));
        env.insert("PULSE_STATE_PATH", QString::fromStdString(folder));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -n no default script is read, so the null output and the socket are the only
        // modules loaded. The idle time of -1 keeps the server up while no client is connected,
        // and anonymous access lets the program in although its home folder holds no matching
        // cookie.
        server_.start("pulseaudio",
                      {"--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit", "-n",
                       "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                       "--load=module-null-sink sink_name=out rate=44100 channels=2",
                       QString::fromStdString("--load=module-native-protocol-unix socket=" + socket_ +
                                              " auth-anonymous=1")});
        // Starting the process does not mean that the socket answers, so pactl is asked until it
        // succeeds. The result is kept for the caller to assert, as a constructor cannot end the
        // test.
        ready_ = QTest::qWaitFor([this] { return pactl("info").exitCode == 0; }, 30000);
    }
    ~PrivateSoundServer() { end(); }
    bool ready() const { return ready_; }
    qint64 pid() const { return server_.processId(); }
    std::string address() const { return "unix:" + socket_; }
    CommandResult pactl(const std::string &arguments) const
    {
        // The variable is set for this one command, so pactl asks the private server and not the
        // one of the user's desktop.
        return runCommand("PULSE_SERVER=" + quoted(address()) + " pactl " + arguments);
    }
    void end() { endProcess(server_); }

private:
    std::string socket_;
    QProcess server_;
    bool ready_ = false;
};

enum class Activity { TalkingClock, Recording };

// The name becomes part of the test's name, so it may hold only letters and digits and must differ
// between the cases.
struct Ending {
    const char *name;
    Activity activity;
    bool soundServerToo;
};

// Whether a WAV file's RIFF and data sizes match its length, as a finished recording's do.
bool wavHeaderComplete(const std::string &bytes)
{
    // Copies the bytes because a chunk may begin at an offset that is not aligned for a direct
    // read. The caller checks first that four bytes are there.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // The RIFF size leaves out its own first 8 bytes, so a file of 1044 bytes must state 1036. The
    // length is tested first, which keeps the reads after it inside the buffer.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || u32(4) != bytes.size() - 8)
        return false;
    // Chunks follow the 12 bytes of "RIFF", size and "WAVE". With a format chunk of 16 bytes the
    // next one is at 12 + 8 + 16 = 36, and in a file of 1044 bytes its data size must be 1000, as
    // 36 + 8 + 1000 = 1044. A file without a data chunk is incomplete.
    for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4))
        if (bytes.compare(at, 4, "data") == 0)
            return at + 8 + u32(at + 4) == bytes.size();
    return false;
}

std::set<std::string> entries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class DisplayLossTest : public ::testing::TestWithParam<Ending> {
protected:
    void SetUp() override
    {
        const std::string wav = media.path().toStdString() + "/tone.wav";
        ASSERT_TRUE(test::writeBytes(wav, test::makeWav(3, 44100, 2)));
        test::IcyStreamOptions stream;
        stream.mp3 = test::makeMp3(wav, media.path().toStdString() + "/tone.mp3");
        ASSERT_FALSE(stream.mp3.empty());
        http.on("/radio.mp3", test::icyStream(stream));
    }

    // One session: start, play, speak or record, end the servers, look at what is left.
    void round()
    {
        // Declared first so that it is destroyed last, after the program and both servers that
        // work inside it have been stopped.
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString() + "/", app = root + "app/", cwd = root + "cwd/";
        ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
        fs::create_directories(cwd);
        // The stream address and AutoPlay=1 let the channel start without a key press. The file
        // holds no window position and no volume, so finding those later shows that the program
        // saved it.
        putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=0\r\nAutoPlay=1\r\n"
                                  "[Player]\r\nCurPlayID=0\r\nCurUserUrl=" +
                                      http.url("/radio.mp3") + "\r\n[Record]\r\nFileFormat=0\r\n");
        // Taken after User.ini is written and before the program starts, so that whatever is new
        // afterwards comes from the run.
        const std::set<std::string> before = entries(app);

        PrivateDisplay display;
        ASSERT_FALSE(display.name().empty());
        PrivateSoundServer sound(root + "pulse/");
        ASSERT_TRUE(sound.ready());
        QProcessEnvironment env = programEnvironment(root);
        env.insert("DISPLAY", QString::fromStdString(display.name()));
        // An inherited authority file would belong to the user's own display and not to this one.
        env.remove("XAUTHORITY");
        env.insert("PULSE_SERVER", QString::fromStdString(sound.address()));
        QProcess ferlio;
        ferlio.setProcessEnvironment(env);
        ferlio.setWorkingDirectory(QString::fromStdString(cwd));
        ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
        ferlio.start(QString::fromStdString(app + "Ferlio"), {});
        ASSERT_TRUE(ferlio.waitForStarted(10000));
        // The quotes are part of the match, so process 424 is not found in the entry of process
        // 4242.
        const std::string ours = "application.process.id = \"" + std::to_string(ferlio.processId()) + "\"";
        auto streams = [&](const char *kind) { return sound.pactl(std::string("list ") + kind).output; };
        const bool playing =
            QTest::qWaitFor([&] { return streams("sink-inputs").find(ours) != std::string::npos; }, 60000);
        if (!playing)
            ferlio.kill();
        ASSERT_TRUE(playing) << fileText(app + "Ferlio.log");

        const std::string keys = "DISPLAY=" + display.name() + " xdotool key ";
        if (GetParam().activity == Activity::TalkingClock) {
            // The exit code only tells that xdotool sent the key, so the effect is waited for
            // separately.
            ASSERT_EQ(runCommand(keys + "ctrl+alt+t").exitCode, 0);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return streams("sink-inputs").find("Talking clock") != std::string::npos; }, 30000));
        } else {
            ASSERT_EQ(runCommand(keys + "ctrl+alt+r").exitCode, 0);
            // A second of sound in the file: the recording really runs.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // The folder may not exist until the recording starts, and a
                    // directory_iterator on a missing folder throws.
                    if (!fs::is_directory(app + "Record"))
                        return false;
                    // A second is 44100 frames of two channels with two bytes each, 176400 bytes,
                    // on top of the 44 of the header.
                    for (const auto &entry : fs::directory_iterator(app + "Record"))
                        if (entry.path().extension() == ".wav" && entry.file_size() > 44 + 44100 * 4)
                            return true;
                    return false;
                },
                30000));
        }

        // Both at once, as a session's end takes them.
        ::kill(static_cast<pid_t>(display.pid()), SIGKILL);
        // Signalled directly because end() waits until its process is gone, which would give the
        // program time to react to one loss before the other.
        if (GetParam().soundServerToo)
            ::kill(static_cast<pid_t>(sound.pid()), SIGKILL);
        ASSERT_TRUE(ferlio.waitForFinished(60000));
        // An end by a signal would show as CrashExit, so this rules out that the lost display
        // crashed the program on its way out.
        EXPECT_EQ(ferlio.exitStatus(), QProcess::NormalExit);
        const std::string ini = fileText(app + "User.ini");
        EXPECT_NE(ini.find("[frmMain]\r\nLeft="), std::string::npos) << ini;
        EXPECT_NE(ini.find("Volume="), std::string::npos) << ini;
        EXPECT_NE(fileText(app + "Ferlio.log").find("Ending: the display is gone"), std::string::npos);
        // No crash report, core or file under a name made of freed memory, here or in the folder the
        // program was started in.
        std::set<std::string> expected = before;
        // These names are allowed but not required. Anything else that was not there before the
        // start, a report such as Ferlio.elf included, fails the round.
        expected.insert({"Ferlio.log", "FerlioE.log", "Record"});
        for (const std::string &name : entries(app))
            EXPECT_TRUE(expected.count(name)) << "unexpected file in the application folder: " << name;
        // The message is evaluated only when the check fails, so the set is not empty when its
        // first name is read.
        EXPECT_TRUE(entries(cwd).empty()) << *entries(cwd).begin();
        if (GetParam().activity == Activity::Recording) {
            int recordings = 0;
            for (const auto &entry : fs::directory_iterator(app + "Record")) {
                if (entry.path().extension() != ".wav")
                    continue;
                ++recordings;
                const std::string bytes = test::readBytes(entry.path().string());
                EXPECT_TRUE(wavHeaderComplete(bytes)) << entry.path() << " " << bytes.size();
                // A correct header could still stand over silence, so the samples must carry sound
                // too.
                EXPECT_GT(test::wavRms(bytes), 0.05) << entry.path();
            }
            // Guards against the loop above having found nothing to check, and against a recording
            // split into several files.
            EXPECT_EQ(recordings, 1);
        }
    }

    QTemporaryDir media;
    test::HttpTestServer http;
};

TEST_P(DisplayLossTest, TheShutDownSavesAndNothingCrashes)
{
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        round();
        // An ASSERT inside round() leaves only that function, so the loop has to ask for it and
        // stop. Failed EXPECT checks let the next rounds run.
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(SessionEnds, DisplayLossTest,
                         ::testing::Values(Ending {"XWhileTheClockSpeaks", Activity::TalkingClock, false},
                                           Ending {"XAndSoundWhileTheClockSpeaks", Activity::TalkingClock,
                                                   true},
                                           Ending {"XWhileRecording", Activity::Recording, false},
                                           Ending {"XAndSoundWhileRecording", Activity::Recording, true}),
                         [](const ::testing::TestParamInfo<Ending> &info) { return info.param.name; });

} // namespace
} // namespace ferlio
