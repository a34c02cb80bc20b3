// The journey a user takes: the real Ferlio started from a copy of the application folder under
// the test's X server, a user channel whose location is a local MP3 stream chosen last time, the
// global Play hotkey typed as a real X key event, then sound reaching PulseAudio and the station's
// name on the face.

#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "foundation/shared_routines.h"
#include "mainwindow/tests/test_files.h"
#include "platform/audio/pulse_audio_system.h"
#include "tests/support/media_files.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace ferlio {
namespace {

using testing::fileText;
using testing::putFile;

// Output of a command, nothing when it failed.
std::optional<std::string> run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput().toStdString();
}

// Pixels of the face's name label, grabbed from the X server; null when the grab failed.
QImage grabScreen(const QString &png, const QRect &rect)
{
    QFile::remove(png);
    run("ffmpeg", {"-loglevel", "error", "-f", "x11grab", "-video_size",
                   QString("%1x%2").arg(rect.width()).arg(rect.height()), "-i",
                   qEnvironmentVariable("DISPLAY") + QString("+%1,%2").arg(rect.x()).arg(rect.y()),
                   "-frames:v", "1", "-y", png});
    return QImage(png);
}

// Pixels near the name label's font colour (0, 174, 239).
int titlePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 60 && c.green() > 120 && c.blue() > 180)
                ++count;
        }
    return count;
}

TEST(FerlioJourneyXvfb, GlobalPlayHotkeyPlaysTheLastChannelAndTheFaceShowsIt)
{
    if (!platform::PulseAudioSystem::serverReachable())
        GTEST_SKIP() << "no PulseAudio server";
    if (!run("which", {"xdotool"}))
        GTEST_SKIP() << "xdotool missing (scripts/setup installs it)";

    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const std::string app = root + "app/";
    ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
    std::filesystem::create_directories(root + "run");
    std::filesystem::permissions(root + "run", std::filesystem::perms::owner_all);

    // A local MP3 radio stream.
    const std::string wav = root + "tone.wav", mp3 = root + "tone.mp3";
    ASSERT_TRUE(test::writeBytes(wav, test::makeWav(2.0, 44100, 2)));
    const std::string mp3Bytes = test::makeMp3(wav, mp3);
    ASSERT_FALSE(mp3Bytes.empty());
    test::HttpTestServer server;
    test::IcyStreamOptions stream;
    stream.mp3 = mp3Bytes;
    server.on("/radio.mp3", test::icyStream(stream));

    // The user channel, chosen last time, and the face at a known place.
    SetAppPathForTesting(app);
    SetCurLanguage("eng");
    std::filesystem::create_directories(GetDataPath());
    {
        TRadioTable table;
        SelectTableForId(table, 100001);
        ASSERT_TRUE(table.Open());
        ASSERT_TRUE(table.AppendRecord("100001\tJourney Radio\tPop\tHere\t\t\tEnglish\t0\t0\t128K\t\t\t\t\t" +
                                       server.url("/radio.mp3")));
        table.Close();
    }
    putFile(app + "User.ini", "[Player]\r\nCurPlayID=100001\r\n[Language]\r\nCurLng=eng\r\n"
                              "[frmMain]\r\nLeft=0\r\nTop=0\r\n[Options]\r\nAutoUpdate=0\r\n");

    QProcess ferlio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", QString::fromStdString(root));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "run"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "config"));
    ferlio.setProcessEnvironment(env);
    ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
    ferlio.start(QString::fromStdString(app + "Ferlio"), {});
    ASSERT_TRUE(ferlio.waitForStarted(10000));
    const auto log = [&] { return fileText(app + "Ferlio.log"); };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log().find("global hotkeys registered") != std::string::npos; }, 30000))
        << log();
    // The name label ([NameLabel] BoundsRect of the default skin) is empty before playing.
    const QRect nameLabel(40, 11, 216, 17);
    EXPECT_LT(titlePixels(grabScreen(dir.filePath("before.png"), nameLabel)), 5);

    ASSERT_TRUE(run("xdotool", {"key", "ctrl+alt+p"}));
    const std::string pid = std::to_string(ferlio.processId());
    const bool playing = QTest::qWaitFor(
        [&] {
            const std::string inputs = run("pactl", {"list", "sink-inputs"}).value_or("");
            return inputs.find("application.process.id = \"" + pid + "\"") != std::string::npos;
        },
        30000);
    EXPECT_TRUE(playing) << log();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return titlePixels(grabScreen(dir.filePath("after.png"), nameLabel)) > 20; }, 20000));
    EXPECT_GE(server.requestCount("/radio.mp3"), 1);

    ferlio.terminate();
    if (!ferlio.waitForFinished(10000)) {
        ferlio.kill();
        ferlio.waitForFinished(10000);
    }
}

} // namespace
} // namespace ferlio
