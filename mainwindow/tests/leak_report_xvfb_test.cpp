// Leak catching in the real Ferlio under the test run's X server: off as the program ships, and when
// its options turn it on, a block leaked from the program's own call (injected by a preloaded
// library) is reported when the program ends, named with a stack into the program's code.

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
#include <regex>
#include <sstream>

namespace ferlio {
namespace {

using namespace ferlio::testing;

// Runs a copy of the program whose options block has `options` added (ctdatagen's key=value words)
// until its main window shows, ends it with a kill as the desktop would, and returns its reports.
std::vector<std::string> reportsOfARun(const std::string &options)
{
    const QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const std::string app = root + "app/";
    EXPECT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
    std::filesystem::remove(app + "Ferlio.elf");
    putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=0\r\n");
    const std::string block = root + "block";
    const CommandResult rewrite =
        runCommand(FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                     "/mainwindow/crash_report_options.txt " +
                   block + " DialogType=0 " + options + " && objcopy --update-section ctdata=" + block + " " +
                   quoted(app + "Ferlio"));
    EXPECT_EQ(rewrite.exitCode, 0) << rewrite.output;

    QProcess ferlio;
    QProcessEnvironment env = programEnvironment(root);
    env.insert("LD_PRELOAD", FERLIO_BINARY_DIR "/mainwindow/libferlio_leak_inject.so");
    ferlio.setProcessEnvironment(env);
    ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
    ferlio.start(QString::fromStdString(app + "Ferlio"), {});
    EXPECT_TRUE(ferlio.waitForStarted(10000));
    const auto windowShown = [&] {
        const std::string found = runCommand("xdotool search --all --onlyvisible --pid " +
                                             std::to_string(ferlio.processId()) + " --name ^Ferlio")
                                      .output;
        return !found.empty() && std::isdigit(static_cast<unsigned char>(found[0]));
    };
    EXPECT_TRUE(QTest::qWaitFor(windowShown, 60000)) << fileText(app + "Ferlio.log");
    kill(static_cast<pid_t>(ferlio.processId()), SIGTERM);
    EXPECT_TRUE(ferlio.waitForFinished(60000));
    EXPECT_EQ(ferlio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ferlio.exitCode(), 0);

    std::vector<std::string> reports;
    if (std::filesystem::exists(app + "Ferlio.elf")) {
        const crashtrap::TLogFile log(app + "Ferlio.elf", true);
        for (int i = 0; i < log.Count(); ++i)
            reports.push_back(log.Report(i));
    }
    return reports;
}

bool holds(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A call-stack row names ProgramMain of the program, its file and a line.
bool namesProgramMain(const std::string &report)
{
    const std::regex row(
        R"(\|[0-9A-F]{16}\|Ferlio +\|program_main\.cpp *\|[^|]*\|ProgramMain +\|[1-9][0-9]*\[)");
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, row))
            return true;
    return false;
}

TEST(LeakReportXvfbTest, ALeakOfTheProgramIsReportedOnlyWhenItsOptionsCatchLeaks)
{
    const struct {
        const char *Options;
        bool Reported;
        const char *Message;     // empty: not checked
        bool StartupBlocksShown; // the reporter's own blocks made before main
    } cases[] = {
        {"", false, "", false}, // as shipped
        {"LeakOptions=0x05", true, "Memory Leak: Total size=48 - Count=1.", false},
        {"LeakOptions=0x01", true, "", true}, // without the purge of what lives for the whole process
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Options);
        const std::vector<std::string> reports = reportsOfARun(c.Options);
        if (!c.Reported) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        const std::string &report = reports[0];
        EXPECT_TRUE(holds(report, "EMemoryLeak")) << report;
        if (*c.Message) {
            EXPECT_TRUE(holds(report, c.Message)) << report;
        }
        EXPECT_TRUE(holds(report, "|Memory Leak: Type=InjectedLeak; Total size=48; Count=1")) << report;
        EXPECT_TRUE(holds(report, "|LeakInjectObject")) << report;
        EXPECT_TRUE(namesProgramMain(report)) << report; // the program's own call that leaked it
        EXPECT_EQ(holds(report, "|installation.cpp"), c.StartupBlocksShown) << report;
    }
}

} // namespace
} // namespace ferlio
