// A report of the real Ferlio under the test run's X server names the window that had the input focus
// and the control focused in it: the channel tree of the playlist window when another thread faults,
// and the proxy host field of the options dialog, with what the user typed there, when an exception
// escapes an event handler. The window's text is the one the X server shows for it.

#include "crashreport/report/log_file.h"
#include "foundation/shared_routines.h"

#include "mainwindow/tests/program_environment.h"
#include "mainwindow/tests/test_files.h"
#include "recording/tests/recording_test_files.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

TEST(ActiveControlsXvfbTest, TheReportNamesTheFocusedWindowAndControl)
{
    if (runCommand("which xdotool").exitCode != 0)
        GTEST_SKIP() << "xdotool missing (scripts/setup installs it)";
    const struct {
        const char *focus;
        const char *fail;
        const char *typed;
        const char *formClass, *controlClass, *controlText;
    } cases[] = {
        {"tree", "fault", "", "TfrmPlayList", "TRadioTreeView", ""},
        {"options", "throw proxy.test", "proxy.test", "TfrmOptions", "QLineEdit", "proxy.test"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.focus);
        const QTemporaryDir dir;
        const std::string root = dir.path().toStdString() + "/";
        const std::string app = root + "app/";
        const std::string steer = root + "steer/";
        ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
        std::filesystem::remove(app + "Ferlio.elf");
        std::filesystem::create_directories(steer);
        putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=0\r\n");
        const CommandResult rewrite =
            runCommand(FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                         "/mainwindow/crash_report_options.txt " +
                       root + "block DialogType=0 && objcopy --update-section ctdata=" + root + "block " +
                       quoted(app + "Ferlio"));
        ASSERT_EQ(rewrite.exitCode, 0) << rewrite.output;

        QProcess ferlio;
        QProcessEnvironment env = programEnvironment(root);
        env.insert("LD_PRELOAD", FERLIO_BINARY_DIR "/mainwindow/libferlio_focus_inject.so");
        env.insert("FERLIO_TEST_STEER", QString::fromStdString(steer));
        ferlio.setProcessEnvironment(env);
        ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
        ferlio.start(QString::fromStdString(app + "Ferlio"), {});
        ASSERT_TRUE(ferlio.waitForStarted(10000));

        putFile(steer + "focus", std::string(c.focus) + "\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(steer + "focused"); }, 60000))
            << fileText(app + "Ferlio.log");
        const std::string windowText = trimmed(runCommand("xdotool getwindowfocus getwindowname").output);
        if (*c.typed)
            ASSERT_EQ(runCommand(std::string("xdotool type --delay 20 ") + c.typed).exitCode, 0);
        putFile(steer + "fail", std::string(c.fail) + "\n");

        const std::string report = app + "Ferlio.elf";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::filesystem::exists(report) && crashtrap::TLogFile(report, true).Count() == 1; },
            60000));
        if (ferlio.state() == QProcess::Running)
            kill(static_cast<pid_t>(ferlio.processId()), SIGTERM);
        ferlio.waitForFinished(60000);

        const crashtrap::TLogFile log(report, true);
        EXPECT_EQ(log.ItemValue("4.1", 0), c.formClass) << log.Report(0);
        EXPECT_FALSE(windowText.empty());
        EXPECT_EQ(log.ItemValue("4.2", 0), windowText);
        EXPECT_EQ(log.ItemValue("4.3", 0), c.controlClass);
        EXPECT_EQ(log.ItemValue("4.4", 0), c.controlText);
        EXPECT_EQ(log.ItemValue("3.4", 0), "The Ferlio developers") << "Company";
    }
}

} // namespace
} // namespace ferlio
