// End-to-end journeys: the real Ferlio, copied from the build's application folder, started under
// the X server of the test run with its own home, runtime and config folders, playing into a
// private PulseAudio output whose monitor the test listens to.

#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "foundation/shared_routines.h"
#include "platform/audio/pulse_capture.h"
#include "platform/fs/files.h"
#include "platform/system/version_stamp.h"
#include "tests/support/media_files.h"
#include "tests/support/signed_update_site.h"
#include "update/update_md5.h"

#include "mainwindow/tests/program_environment.h"
#include "mainwindow/tests/test_files.h"
#include "mainwindow/tests/zip_maker.h"
#include "platform/ini/ini_file.h"
#include "recording/tests/sound_test_support.h"
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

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
        // A program started detached from our folder is ours to end.
        if (const pid_t pid = instancePid(); pid > 0 && processExe(pid).rfind(root, 0) == 0)
            kill(pid, SIGKILL);
    }

    // The pid in the lock file of the running instance, 0 when none.
    pid_t instancePid() const
    {
        const auto text = platform::readFile(root + "run/ferlio-{35B46C3B-ABD0-4825-9977-25E68738674F}-" +
                                             std::to_string(getuid()) + ".lock");
        return text && !text->empty() ? static_cast<pid_t>(std::stol(*text)) : 0;
    }
    static std::string processExe(pid_t pid)
    {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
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
    // The channel the program plays as soon as it starts.
    void autoPlayChannel(int id, const std::string &url)
    {
        userChannel(id, url);
        putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoPlay=1\r\nAutoUpdate=0\r\n"
                                  "[Player]\r\nCurPlayID=" +
                                      std::to_string(id) + "\r\n");
    }
    // A radio station at "/radio.mp3": three seconds of a tone as MP3, over and over.
    void serveRadio(HttpTestServer &http)
    {
        const std::string wav = root + "tone.wav";
        ASSERT_TRUE(ferlio::test::writeBytes(wav, makeWav(3, 44100, 2)));
        IcyStreamOptions stream;
        stream.mp3 = makeMp3(wav, root + "tone.mp3");
        ASSERT_FALSE(stream.mp3.empty());
        http.on("/radio.mp3", icyStream(stream));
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

    void startFerlio(const std::string &updateServer = {})
    {
        QProcessEnvironment env = programEnvironment(root);
        if (!updateServer.empty()) {
            env.insert("FERLIO_LOOPBACK_UPDATE_SERVERS", QString::fromStdString(updateServer));
            env.insert("FERLIO_LOOPBACK_UPDATE_KEY", QString::fromStdString(ferlio::test::TestUpdateKey()));
        }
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
    HttpTestServer http;
    ASSERT_NO_FATAL_FAILURE(serveRadio(http));
    autoPlayChannel(100001, http.url("/radio.mp3"));

    startFerlio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ferlioPlaysOnOutput(); }, 60000));
    EXPECT_GT(http.requestCount("/radio.mp3"), 0);
    EXPECT_GT(heardLevel(), 0.05);
    // The stream started at once: the best grade, written back to the user's channel table.
    EXPECT_TRUE(QTest::qWaitFor([&] { return validity(100001) == "4"; }, 20000)) << validity(100001);
    if (const char *folder = std::getenv("FERLIO_SCREENSHOTS"))
        runCommand("import -window root " + quoted(std::string(folder) + "/autoplay.png"));
}

// A channel whose location is a playlist on a web server: ASX is read by the program itself, PLS by
// the player.
struct RemotePlaylist {
    const char *path;
    const char *contentType;
    std::string (*text)(const std::string &streamUrl);
};

class RemotePlaylistJourneyXvfbTest : public JourneyXvfbTest,
                                      public ::testing::WithParamInterface<RemotePlaylist> {};

TEST_P(RemotePlaylistJourneyXvfbTest, AutoPlayPlaysTheStreamThePlaylistNames)
{
    HttpTestServer http;
    ASSERT_NO_FATAL_FAILURE(serveRadio(http));
    http.on(GetParam().path,
            HttpTestServer::file(GetParam().text(http.url("/radio.mp3")), GetParam().contentType));
    autoPlayChannel(100001, http.url(GetParam().path));

    startFerlio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ferlioPlaysOnOutput(); }, 60000));
    EXPECT_GT(http.requestCount(GetParam().path), 0);
    EXPECT_GT(http.requestCount("/radio.mp3"), 0);
    EXPECT_GT(heardLevel(), 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RemotePlaylistJourneyXvfbTest,
    ::testing::Values(RemotePlaylist {"/radio.asx", "video/x-ms-asf",
                                      [](const std::string &url) {
                                          return "<ASX version=\"3.0\"><Entry><Ref href=\"" + url +
                                                 "\"/></Entry></ASX>";
                                      }},
                      RemotePlaylist {"/radio.pls", "audio/x-scpls",
                                      [](const std::string &url) {
                                          return "[playlist]\nFile1=" + url +
                                                 "\nNumberOfEntries=1\nVersion=2\n";
                                      }}),
    [](const ::testing::TestParamInfo<RemotePlaylist> &info) { return std::string(info.param.path + 7); });

// The build's program with a higher version stamp: the same bytes but every stamp's first digit.
std::string newerBuild()
{
    std::ifstream in(FERLIO_BINARY_DIR "/app/Ferlio", std::ios::binary);
    std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = std::string("FERLIO-VERSION-") + "STAMP:" + platform::programVersion();
    int stamps = 0;
    for (std::size_t at = program.find(marker); at != std::string::npos;
         at = program.find(marker, at + 1), ++stamps)
        program[at + marker.size() - platform::programVersion().size()] = '9';
    EXPECT_GT(stamps, 0);
    return program;
}

TEST_F(JourneyXvfbTest, SelfUpgradeDownloadsAsksHandsOverAndTheNewVersionRuns)
{
    const std::string binZip = makeZip({{"Ferlio", newerBuild(), 0755}});
    HttpTestServer http;
    http.on("/eng/bin.zip", HttpTestServer::file(binZip, "application/zip"));
    std::string newVersion = platform::programVersion();
    newVersion[0] = '9';
    const std::string description =
        ferlio::test::PackageSection("bin", "2", "bin.zip", binZip) + "ProgramVersion=" + newVersion + "\r\n";
    http.on("/eng/", HttpTestServer::file(description, "text/plain"));
    http.on("/eng/index.htm.sig",
            HttpTestServer::file(ferlio::test::SignWithTestKey(description), "text/plain"));
    putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=1\r\n");
    const std::string oldVersion = platform::programVersion();

    startFerlio(http.url("/"));
    const pid_t oldPid = static_cast<pid_t>(ferlio.processId());
    // The check two seconds after start finds the program, verifies it and asks.
    std::string window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window = runCommand("xdotool search --all --onlyvisible --pid " + std::to_string(oldPid) +
                                " --name '^(Information|Question)'")
                         .output;
            return !window.empty();
        },
        60000))
        << http.requestCount("/eng/") << " " << http.requestCount("/eng/bin.zip") << "\n"
        << runCommand("for w in $(xdotool search --pid " + std::to_string(oldPid) +
                      "); do xdotool getwindowname $w; done")
               .output
        << fileText(app + "Ferlio.log") << fileText(app + "FerlioE.log");
    EXPECT_GE(http.requestCount("/eng/bin.zip"), 1);
    window = window.substr(0, window.find('\n'));
    runCommand("xdotool windowfocus --sync " + window + " key Return");

    // The old program ends, installation mode replaces its file and starts the new version.
    ASSERT_TRUE(ferlio.waitForFinished(60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const pid_t pid = instancePid();
            return pid > 0 && pid != oldPid && processExe(pid) == app + "Ferlio";
        },
        60000));
    EXPECT_EQ(platform::readVersionStamp(app + "Ferlio").value_or(""), newVersion);
    EXPECT_EQ(kill(oldPid, 0), -1);
    // Recorded once the program was in place.
    EXPECT_EQ(platform::IniFile(app + "User.ini").readString("Update", "bin"), "2");
}

// The secret key of the test sites, as the site tool reads it: base64 of the 32-byte seed.
std::string testSecretKeyFile(const std::string &path)
{
    std::string seed;
    for (int i = 0; i < 32; ++i)
        seed += static_cast<char>(i * 7 + 1);
    putFile(path, QByteArray::fromStdString(seed).toBase64().toStdString() + "\n", 0600);
    return path;
}

// A genuine update site made by the site tool from this build, whose channel data brings a new
// group, reaches the running program at its first check: the data is installed, and the user's
// Favourites and Recently Played stay as the user filled them.
TEST_F(JourneyXvfbTest, AChannelDataUpdateKeepsTheUsersFavouritesAndRecentlyPlayed)
{
    const std::string build = root + "build/";
    ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", build + "app/"));
    const std::string shippedTree = fileText(build + "app/Data/eng/treesys.dat");
    ASSERT_NE(shippedTree.find("/-99/"), std::string::npos);
    putFile(build + "app/Data/eng/treesys.dat", shippedTree + "1/-1/7/Fresh=treefresh.dat\r\n");
    putFile(build + "app/Data/eng/treefresh.dat", "1/-1/7/Fresh\r\n");
    const std::string version = "2999.01.01.1";
    QProcess tool;
    tool.start("/usr/bin/python3",
               {FERLIO_SOURCE_DIR "/tools/update-site/make_update_site.py", QString::fromStdString(build),
                QString::fromStdString(version), QString::fromStdString(root + "site"), "--key",
                QString::fromStdString(testSecretKeyFile(root + "update.key")), "--languages", "eng"});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    HttpTestServer http;
    for (QDirIterator it(QString::fromStdString(root + "site"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const std::string file = it.next().toStdString();
        const std::string at = file.substr(root.size() + 4);
        http.on(at, HttpTestServer::file(fileText(file), "application/octet-stream"));
        if (at.ends_with("/index.htm"))
            http.on(at.substr(0, at.size() - 9), HttpTestServer::file(fileText(file), "text/plain"));
    }
    const std::string favourites = "9/-1/-99/Favorites\r\n\t0/-1/1/One\r\n\t0/-1/2/Two\r\n";
    const std::string recent = "9/-1/-97/Recently Played\r\n\t0/-1/2/Two\r\n";
    putFile(app + "Data/eng/treefavorites.dat", favourites);
    putFile(app + "Data/eng/treerecent.dat", recent);
    putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=1\r\n");

    startFerlio(http.url("/"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return platform::IniFile(app + "User.ini").readString("Update", "data_eng") == version; },
        120000))
        << fileText(app + "Ferlio.log") << fileText(app + "FerlioE.log");
    // "Data have been updated to ...", in a box: the test's X server has no tray for a balloon.
    const pid_t pid = static_cast<pid_t>(ferlio.processId());
    std::string box;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = runCommand("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                             " --name '^Information'")
                      .output;
            return !box.empty();
        },
        60000));
    if (const char *folder = std::getenv("FERLIO_SCREENSHOTS"))
        runCommand("import -window root " + quoted(std::string(folder) + "/data-updated.png"));
    runCommand("xdotool windowfocus --sync " + box.substr(0, box.find('\n')) + " key Return");
    ferlio.terminate();
    ASSERT_TRUE(ferlio.waitForFinished(60000));
    EXPECT_EQ(fileText(app + "Data/eng/treefavorites.dat"), favourites);
    EXPECT_EQ(fileText(app + "Data/eng/treerecent.dat"), recent);
    const std::string tree = fileText(app + "Data/eng/treesys.dat");
    EXPECT_NE(tree.find("/-99/"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Fresh=treefresh.dat"), std::string::npos) << tree;
    EXPECT_EQ(fileText(app + "Data/eng/treefresh.dat"), "1/-1/7/Fresh\r\n");
}

} // namespace
} // namespace ferlio
