// End-to-end journeys: the real Ferlio, copied from the build's application folder, started under
// the X server of the test run with its own home, runtime and config folders, playing into a
// private PulseAudio output whose monitor the test listens to.

#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "foundation/shared_routines.h"
#include "platform/audio/pulse_capture.h"
#include "tests/support/media_files.h"

#include "mainwindow/tests/test_files.h"
#include "recording/tests/sound_test_support.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;
using namespace ferlio::test;

class JourneyXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SOUND_SERVER();
        output.emplace();
        ASSERT_TRUE(output->made());
        std::filesystem::create_directories(root + "run");
        std::filesystem::permissions(root + "run", std::filesystem::perms::owner_all);
        ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
        SetAppPathForTesting(app);
        SetCurLanguage("eng");
    }
    void TearDown() override
    {
        if (ferlio.state() != QProcess::NotRunning) {
            ferlio.kill();
            ferlio.waitForFinished(10000);
        }
    }

    void userChannel(int id, const std::string &url)
    {
        std::filesystem::create_directories(GetDataPath());
        TRadioTable table;
        SelectTableForId(table, id);
        ASSERT_TRUE(table.Open());
        ASSERT_TRUE(table.AppendRecord(
            std::to_string(id) + "\tTest Radio\tGenre\tCountry\tState\tCity\tLang\t0\t0\t\t\t\t\t\t" + url));
        table.Close();
    }
    std::string validity(int id)
    {
        TRadioTable table;
        SelectTableForId(table, id);
        if (!table.Open() || !table.LoadByID(id))
            return "<none>";
        std::string value = table.VValidity;
        table.Close();
        return value;
    }

    void startFerlio()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", QString::fromStdString(root + "home"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "run"));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "config"));
        ferlio.setProcessEnvironment(env);
        ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
        ferlio.start(QString::fromStdString(app + "Ferlio"), {});
        ASSERT_TRUE(ferlio.waitForStarted(10000));
    }

    // Whether the server has a playback stream of our Ferlio on the test's output.
    bool ferlioPlaysOnOutput()
    {
        const std::string list = runCommand("pactl list sink-inputs").output;
        const std::string pid = "application.process.id = \"" + std::to_string(ferlio.processId()) + "\"";
        return list.find(pid) != std::string::npos;
    }

    // RMS of a second of what the output carries.
    double heardLevel()
    {
        platform::PulseCapture capture;
        std::string error;
        if (!capture.start(output->monitor(), {44100, 16, 2}, 44100 * 4, nullptr, error))
            return -1;
        std::vector<std::int16_t> heard;
        pumpUntil(
            [&] {
                for (const auto &buffer : capture.takeBuffers()) {
                    const auto *samples = reinterpret_cast<const std::int16_t *>(buffer.data());
                    heard.insert(heard.end(), samples, samples + buffer.size() / 2);
                }
                return heard.size() >= 44100 * 2;
            },
            20000);
        capture.stop();
        return heard.empty() ? -1 : rmsLevel(heard.data(), heard.size());
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::string app = root + "app/";
    std::optional<testing::PrivateOutput> output;
    QProcess ferlio;
};

TEST_F(JourneyXvfbTest, AutoPlayPlaysTheLastChannelAndLearnsItsValidity)
{
    QTemporaryDir media;
    const std::string wav = media.path().toStdString() + "/tone.wav";
    ASSERT_TRUE(ferlio::test::writeBytes(wav, makeWav(3, 44100, 2)));
    IcyStreamOptions stream;
    stream.mp3 = makeMp3(wav, media.path().toStdString() + "/tone.mp3");
    ASSERT_FALSE(stream.mp3.empty());
    HttpTestServer http;
    http.on("/radio.mp3", icyStream(stream));
    userChannel(100001, http.url("/radio.mp3"));
    putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoPlay=1\r\nAutoUpdate=0\r\n"
                              "[Player]\r\nCurPlayID=100001\r\n");

    startFerlio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ferlioPlaysOnOutput(); }, 60000));
    EXPECT_GT(http.requestCount("/radio.mp3"), 0);
    EXPECT_GT(heardLevel(), 0.05);
    // The stream started at once: the best grade, written back to the user's channel table.
    EXPECT_TRUE(QTest::qWaitFor([&] { return validity(100001) == "4"; }, 20000)) << validity(100001);
    if (const char *folder = std::getenv("FERLIO_SCREENSHOTS"))
        runCommand("import -window root " + quoted(std::string(folder) + "/autoplay.png"));
}

} // namespace
} // namespace ferlio
