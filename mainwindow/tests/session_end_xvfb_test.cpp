// The real Ferlio under the test run's X server: a kill, Ctrl+C and a hang-up end it through the same
// shut-down as Exit, and a start without a usable skin says so and ends instead of running windowless.

#include "foundation/shared_routines.h"
#include "platform/fs/files.h"

#include "mainwindow/tests/program_environment.h"
#include "mainwindow/tests/test_files.h"
#include "recording/tests/recording_test_files.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

class SessionEndXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
        putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=0\r\n");
    }
    void TearDown() override
    {
        if (ferlio.state() != QProcess::NotRunning) {
            ferlio.kill();
            ferlio.waitForFinished(10000);
        }
    }

    void startFerlio()
    {
        ferlio.setProcessEnvironment(programEnvironment(root));
        ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
        ferlio.start(QString::fromStdString(app + "Ferlio"), {});
        ASSERT_TRUE(ferlio.waitForStarted(10000));
    }

    // The first visible window of our Ferlio whose name matches, "" while there is none.
    std::string visibleWindow(const std::string &name = "")
    {
        const std::string found =
            runCommand("xdotool search --all --onlyvisible --pid " + std::to_string(ferlio.processId()) +
                       (name.empty() ? std::string() : " --name " + quoted(name)))
                .output;
        return found.empty() || !std::isdigit(static_cast<unsigned char>(found[0]))
                   ? std::string()
                   : found.substr(0, found.find('\n'));
    }
    std::string waitForWindow(const std::string &name = "")
    {
        std::string window;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(window = visibleWindow(name)).empty(); }, 60000))
            << fileText(app + "Ferlio.log");
        return window;
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::string app = root + "app/";
    QProcess ferlio;
};

TEST_F(SessionEndXvfbTest, TerminationSignalsSaveAsExitDoes)
{
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const std::string settings = "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=0\r\n";
        const int left = 100 + number;
        putFile(app + "User.ini", settings + "[frmMain]\r\nLeft=" + std::to_string(left) + "\r\nTop=77\r\n");
        startFerlio();
        ASSERT_FALSE(waitForWindow("^Ferlio").empty());
        // The place is now one only the running program knows, so that only its shut-down can save it.
        // (Moving the window from here instead would race the signal against the window system's
        // notice of the move, which reaches the program on another path.)
        putFile(app + "User.ini", settings);
        ASSERT_EQ(kill(static_cast<pid_t>(ferlio.processId()), number), 0);
        ASSERT_TRUE(ferlio.waitForFinished(60000));
        EXPECT_EQ(ferlio.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ferlio.exitCode(), 0);
        const std::string ini = fileText(app + "User.ini");
        EXPECT_NE(ini.find("[frmMain]\r\nLeft=" + std::to_string(left) + "\r\nTop=77\r\n"), std::string::npos)
            << ini;
        EXPECT_NE(ini.find("Volume="), std::string::npos) << ini;
        EXPECT_NE(fileText(app + "Ferlio.log").find("Ending on signal " + std::to_string(number)),
                  std::string::npos);
    }
}

// A damaged default skin: the message names it, and once it is answered the process has ended and
// left the lock, so the next start is an instance of its own rather than a hand-over.
TEST_F(SessionEndXvfbTest, AnUnloadableSkinIsSaidAndTheProgramEnds)
{
    for (const auto &entry : std::filesystem::directory_iterator(app + "Skins/default"))
        if (entry.path().extension() == ".bmp" || entry.path().extension() == ".BMP")
            putFile(entry.path().string(), "not a bitmap");
    startFerlio();
    const std::string box = waitForWindow("^Information");
    ASSERT_FALSE(box.empty());
    const std::string log = fileText(app + "Ferlio.log");
    EXPECT_NE(log.find("The skin cannot be loaded from " + app + "Skins/default/"), std::string::npos) << log;
    EXPECT_TRUE(fileText(root + "run/ferlio-{35B46C3B-ABD0-4825-9977-25E68738674F}-" +
                         std::to_string(getuid()) + ".lock")
                    .empty());
    runCommand("xdotool windowfocus --sync " + box + " key Return");
    ASSERT_TRUE(ferlio.waitForFinished(60000));
    EXPECT_EQ(ferlio.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(ferlio.exitCode(), 0);
    EXPECT_EQ(visibleWindow(), "");
}

} // namespace
} // namespace ferlio
