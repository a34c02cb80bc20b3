// The crash dialog of the real Ferlio, shown by its crash helper on an X server of the test's own: the
// user's choice comes back only when the user made one. A helper that ends without one (its window
// killed by force, its X server gone, the helper killed) leaves the report stored and restarts nothing.

#include "crashreport/report/log_file.h"
#include "crashreport/tests/command_output.h"
#include "mainwindow/tests/crash_program_copy.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

namespace ferlio {
namespace {

using crashtrap::testing::CommandOutput;
namespace fs = std::filesystem;

// An X server of this test's own, so that ending it ends no one else's.
class PrivateXServer {
public:
    PrivateXServer()
    {
        server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                server_.waitForReadyRead(100);
                output_ += server_.readAllStandardOutput();
                return output_.contains('\n') || server_.state() == QProcess::NotRunning;
            },
            60000));
        display_ = ":" + QString::fromUtf8(output_).trimmed();
    }
    ~PrivateXServer() { End(); }
    void End()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(30000);
        }
    }
    QString Display() const { return display_; }
    // The first window whose name matches, "" while there is none.
    std::string Window(const std::string &name) const
    {
        const std::string found =
            CommandOutput("DISPLAY=" + display_.toStdString() + " xdotool search --onlyvisible --name '" +
                          name + "' 2>/dev/null");
        return found.empty() || !std::isdigit(static_cast<unsigned char>(found[0]))
                   ? std::string()
                   : found.substr(0, found.find('\n'));
    }
    std::string Command(const std::string &command) const
    {
        return CommandOutput("DISPLAY=" + display_.toStdString() + " " + command + " 2>&1");
    }

private:
    QProcess server_;
    QByteArray output_;
    QString display_;
};

// A copy of Ferlio on its own X server that fails once its application exists (the fault preloaded),
// its crash dialog shown by the helper.
struct TFailedFerlio {
    explicit TFailedFerlio(const char *preload = FERLIO_BINARY_DIR "/crashreport/libcrashtrap_inject.so",
                           const std::string &options = "", const QStringList &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", X.Display());
        for (const QString &pair : extra)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        ferlio::testing::startProgramCopy(Ferlio, Root, preload, options, env);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(Dialog = X.Window("^Error occurred$")).empty(); }, 60000))
            << Ferlio.readAllStandardError().toStdString();
        Pid = Ferlio.processId();
    }
    // Its report log once it ended: one report of the fault.
    void ExpectOneReport() const
    {
        const std::string report = Root.path().toStdString() + "/app/Ferlio.elf";
        ASSERT_TRUE(fs::exists(report));
        const crashtrap::TLogFile log(report, true);
        ASSERT_EQ(log.Count(), 1);
        EXPECT_NE(log.Report(0).find("EAccessViolation"), std::string::npos);
    }
    PrivateXServer X; // no clipboard manager runs on it
    QTemporaryDir Root;
    QProcess Ferlio;
    std::string Dialog;
    qint64 Pid = 0;
};

TEST(CrashDialogXvfbTest, AHelperEndingWithoutAChoiceLeavesTheReportStoredAndRestartsNothing)
{
    struct Case {
        const char *name;
        std::function<void(PrivateXServer &, const std::string &window)> end;
    };
    const Case cases[] = {
        {"its window killed by force",
         [](PrivateXServer &x, const std::string &window) { x.Command("xkill -id " + window); }},
        {"its X server gone", [](PrivateXServer &x, const std::string &) { x.End(); }},
        {"the helper killed",
         [](PrivateXServer &x, const std::string &window) {
             const int pid = std::atoi(x.Command("xdotool getwindowpid " + window).c_str());
             ASSERT_GT(pid, 0);
             ::kill(pid, SIGKILL);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFailedFerlio failed;
        ASSERT_FALSE(failed.Dialog.empty());
        c.end(failed.X, failed.Dialog);
        ASSERT_TRUE(failed.Ferlio.waitForFinished(60000));
        // A restart or a termination ends the program with status 1; going on from a fault re-raises it.
        EXPECT_EQ(failed.Ferlio.exitStatus(), QProcess::CrashExit)
            << failed.Ferlio.readAllStandardError().toStdString();
        EXPECT_EQ(failed.Ferlio.exitCode(), SIGSEGV);
        failed.ExpectOneReport();
    }
}

TEST(CrashDialogXvfbTest, AReportCopiedInTheDialogIsStillOnTheClipboardAfterTheHelperEnded)
{
    TFailedFerlio failed;
    ASSERT_FALSE(failed.Dialog.empty());
    // A click on "Copy to Clipboard", the last check box in the bottom right corner (its mnemonic would
    // click it only after a delay), then OK, the default button.
    const std::string geometry = failed.X.Command("xdotool getwindowgeometry --shell " + failed.Dialog);
    const auto value = [&geometry](const std::string &name) {
        const auto at = geometry.find(name + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    failed.X.Command("xdotool mousemove --window " + failed.Dialog + " " +
                     std::to_string(value("WIDTH") - 30) + " " + std::to_string(value("HEIGHT") - 22) +
                     " click 1 key Return");
    ASSERT_TRUE(failed.Ferlio.waitForFinished(60000));
    failed.ExpectOneReport();
    const crashtrap::TLogFile log(failed.Root.path().toStdString() + "/app/Ferlio.elf", true);
    const std::string copied = failed.X.Command("xclip -o -selection clipboard");
    EXPECT_NE(copied.find("EAccessViolation"), std::string::npos) << copied;
    EXPECT_NE(copied.find(log.ItemValue("2.7", 0)), std::string::npos) << copied;
}

// The failed program's handler of the custom button runs there, asked by the helper, and its answer
// closes the helper's dialog.
TEST(CrashDialogXvfbTest, TheCustomButtonRunsTheFailedProgramsHandler)
{
    QTemporaryDir markers;
    const QString marker = markers.filePath("button");
    TFailedFerlio failed(FERLIO_BINARY_DIR "/crashreport/libcrashtrap_button_inject.so",
                         "DialogOptions=0x38F", {"CRASHTRAP_BUTTON_MARKER=" + marker});
    ASSERT_FALSE(failed.Dialog.empty());
    failed.X.Command("xdotool windowfocus --sync " + failed.Dialog + " key alt+h");
    ASSERT_TRUE(failed.Ferlio.waitForFinished(60000)) << "the handler closed the dialog";
    EXPECT_EQ(failed.Ferlio.exitCode(), SIGSEGV);
    std::ifstream in(marker.toStdString());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::to_string(failed.Pid) + " EAccessViolation");
}

// The report's custom lines come first from the module the fault happened in: its export adds them
// in the failed program, and the stored report shows them under "Custom Information".
TEST(CrashDialogXvfbTest, TheFailedModulesExportAddsToTheReportsCustomLines)
{
    TFailedFerlio failed(FERLIO_BINARY_DIR "/crashreport/libcrashtrap_button_inject.so", "DialogOptions=0x38F");
    ASSERT_FALSE(failed.Dialog.empty());
    failed.X.Command("xdotool windowfocus --sync " + failed.Dialog + " key alt+h");
    ASSERT_TRUE(failed.Ferlio.waitForFinished(60000));
    failed.ExpectOneReport();
    const crashtrap::TLogFile log(failed.Root.path().toStdString() + "/app/Ferlio.elf", true);
    const std::string report = log.Report(0);
    const auto custom = report.find("Custom Information");
    ASSERT_NE(custom, std::string::npos) << report;
    const auto forwarded = report.find("ForwardedClass", custom);
    ASSERT_NE(forwarded, std::string::npos) << report.substr(custom, 400);
    const std::string line = report.substr(forwarded, report.find("\r\n", forwarded) - forwarded);
    EXPECT_NE(line.find("EAccessViolation"), std::string::npos) << line;
    EXPECT_NE(report.find("EntriesGiven", custom), std::string::npos) << report.substr(custom, 400);
}

} // namespace
} // namespace ferlio
