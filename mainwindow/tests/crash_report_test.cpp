// The crash reporter installed in the real program: the executable carries its configuration block,
// and a crash injected into a running Ferlio leaves a report beside the executable that names the
// program's own functions with their files and lines.

#include "crashreport/core/system_texts.h"
#include "crashreport/debuginfo/elf_sections.h"
#include "crashreport/modules/ctdata_block.h"
#include "crashreport/report/log_file.h"
#include "crashreport/tests/script_server.h"
#include "mainwindow/tests/crash_program_copy.h"
#include "platform/system/version_stamp.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests here run a private copy of the built program with a library preloaded that makes it
// fail, then judge it by the files it leaves in its temporary app folder. startCopy begins each
// run. A test then waits for the process to end or for a report to be stored before it opens the
// log. Where the program survives the failure, a second start serves as the probe that its main
// thread is answering again. The last test cuts the stored call stack into rows of six cells to
// check names and lines one by one.
const std::string builtApp = FERLIO_BINARY_DIR "/app/";

TEST(CrashReportTest, TheProgramCarriesItsCrashReportBlock)
{
    std::string block;
    // Stops here when the section is missing, since an empty block would make the version check
    // below fail for a misleading reason.
    ASSERT_TRUE(crashtrap::ElfSectionData(builtApp + "Ferlio", crashtrap::kCTDataSectionName, block));
    EXPECT_EQ(crashtrap::SectionBlockVersion(block), std::optional<std::uint16_t>(6101));
}

// A copy of the built program whose block asks for no dialog, started offscreen.
void startCopy(QProcess &ferlio, const QTemporaryDir &root, const char *preload,
               const std::string &options = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The trailing space keeps the first word apart from the caller's options, which end up
    // unquoted on a shell command line, so no value may hold a space. An assertion failing inside
    // startProgramCopy returns from that function alone. The process is then never started, and
    // the caller notices when its own wait fails.
    ferlio::testing::startProgramCopy(ferlio, root, preload, "DialogType=0 " + options, env);
}

TEST(CrashReportTest, ACrashOfTheRunningProgramLeavesAReportBesideIt)
{
    QTemporaryDir root;
    QProcess ferlio;
    startCopy(ferlio, root, FERLIO_BINARY_DIR "/crashreport/libcrashtrap_inject.so");
    ASSERT_TRUE(ferlio.waitForFinished(60000));
    // For a process ended by a signal, QProcess gives CrashExit as the status and the signal's
    // number as the exit code, so the two checks together mean that the fault itself ended the
    // program.
    EXPECT_EQ(ferlio.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ferlio.exitCode(), SIGSEGV);

    const std::string report = root.path().toStdString() + "/app/Ferlio.elf";
    ASSERT_TRUE(fs::exists(report));
    const crashtrap::TLogFile log(report, true);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log.Report(0).find("EAccessViolation"), std::string::npos);
    // The bar before the name ties the match to the start of a table cell, so a longer name that
    // merely ends this way does not count.
    EXPECT_NE(log.CallStackText(0).find("|CrashInjectNullWrite"), std::string::npos) << log.CallStackText(0);
    const std::string version = platform::programVersion();
    // Without this check, an empty version on both sides would compare as equal and prove nothing.
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(log.ItemValue("1.3", 0), version) << "Version Number";
    std::string stamp;
    ASSERT_TRUE(crashtrap::ElfSectionData(builtApp + "Ferlio", ".ferlio_linktime", stamp));
    // Takes the text between the first colon and the first space. In "x:1700000000 y" the colon is
    // at 1 and the space at 12, so 12 - 1 - 1 = 10 characters are cut out.
    const std::string digits = stamp.substr(stamp.find(':') + 1, stamp.find(' ') - stamp.find(':') - 1);
    ASSERT_FALSE(digits.empty()) << stamp;
    const std::time_t linked = static_cast<std::time_t>(std::stoll(digits));
    // The copy's file time lies twenty years back, so a date taken from the file would not match
    // the one in the section.
    EXPECT_EQ(log.ItemValue("1.5", 0), crashtrap::InternetDate(linked)) << "Compilation Date";
}

TEST(CrashReportTest, ACrashIsMailedOnceEvenWhenItComesTwice)
{
    crashtrap::test::ScriptServer smtp;
    ASSERT_NE(smtp.port(), 0);
    // The port is chosen when the server object is made, so the options can only be put together
    // afterwards. They are written into the copy's block before each run.
    const std::string mail = "EmailSendMode=2 SmtpHost=127.0.0.1 SmtpPort=" + std::to_string(smtp.port()) +
                             " EmailAddresses=crash@example.test SendOptions=0x08 LogOptions=0x31";
    // Both runs share this folder. The second copies the program over the first one's but leaves
    // the stored report in place, and that is what makes the second crash a repeat.
    QTemporaryDir root;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QProcess ferlio;
        startCopy(ferlio, root, FERLIO_BINARY_DIR "/crashreport/libcrashtrap_inject.so", mail);
        ASSERT_TRUE(ferlio.waitForFinished(60000));
        EXPECT_EQ(ferlio.exitCode(), SIGSEGV);
    }
    const crashtrap::TLogFile log(root.path().toStdString() + "/app/Ferlio.elf", true);
    ASSERT_EQ(log.Count(), 1);
    // Two runs leave a single report, and the repeat shows only in this item, which has gone up to
    // 2.
    EXPECT_EQ(log.ItemValue("2.8", 0), "2");
    ASSERT_EQ(smtp.count(), 1) << "the second, a duplicate, is not sent";
    EXPECT_NE(smtp.message(1).find("filename=\"BugReport.zip\""), std::string::npos);
}

TEST(CrashReportTest, AnExceptionEscapingAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    QTemporaryDir root;
    QProcess ferlio;
    startCopy(ferlio, root, FERLIO_BINARY_DIR "/mainwindow/libferlio_throw_inject.so");
    const std::string report = root.path().toStdString() + "/app/Ferlio.elf";
    // Opens the log anew at each poll, because an object made earlier would not show a report
    // stored later. The file is tested for first, as it does not exist until something is
    // reported.
    const auto reported = [&] {
        return fs::exists(report) && crashtrap::TLogFile(report, true).Count() == 1;
    };
    ASSERT_TRUE(QTest::qWaitFor(reported, 60000));
    // Still running after the report: it answers a later start, which hands over and ends.
    QProcess second;
    // Hands on the whole environment, with the private home, runtime and config folders, so that
    // the second start meets the running copy and not another Ferlio of the user.
    second.setProcessEnvironment(ferlio.processEnvironment());
    second.start(ferlio.program(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const std::string programLog = root.path().toStdString() + "/app/Ferlio.log";
    // The end of the second process does not tell when the first one writes its line, so the log
    // is polled until the line appears.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            std::ifstream in(programLog);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("Brought to the front by a second start") != std::string::npos;
        },
        60000));
    EXPECT_EQ(ferlio.state(), QProcess::Running);
    ferlio.terminate();
    ferlio.waitForFinished(30000);

    // Read only after the program has ended, so a further report made while it went on or shut
    // down would raise the count and fail the test.
    const crashtrap::TLogFile log(report, true);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log.Report(0).find("Injected by the test"), std::string::npos) << log.Report(0);
    EXPECT_NE(log.CallStackText(0).find("ThrowInjectFromHandler"), std::string::npos) << log.CallStackText(0);
}

std::string fileText(const std::string &path)
{
    // A file that cannot be opened gives an empty text and no error, so callers may poll a log
    // that is not there yet.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The reporter hands an exception back to the program (behaviour option 0x80) after its report; the
// program's own handling then writes it to its error log. A consumed one stays out of that log.
TEST(CrashReportTest, AnExceptionHandedBackAfterItsReportGoesToTheErrorLog)
{
    // 0xD8 is 0x80 + 0x40 + 0x10 + 0x08, so the second case has the hand-back bit set. The first
    // keeps the options of the program's own block.
    const struct {
        const char *options;
        bool logged;
    } cases[] = {{"", false}, {"BehaviourOptions=0xD8", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        QTemporaryDir root;
        QProcess ferlio;
        startCopy(ferlio, root, FERLIO_BINARY_DIR "/mainwindow/libferlio_throw_inject.so", c.options);
        const std::string app = root.path().toStdString() + "/app/";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return fs::exists(app + "Ferlio.elf") &&
                       crashtrap::TLogFile(app + "Ferlio.elf", true).Count() == 1;
            },
            60000));
        // The main thread answers a second start only after the handler's catch has finished.
        QProcess second;
        second.setProcessEnvironment(ferlio.processEnvironment());
        second.start(ferlio.program(), {});
        ASSERT_TRUE(second.waitForFinished(60000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return fileText(app + "Ferlio.log").find("Brought to the front by a second start") !=
                       std::string::npos;
            },
            60000));
        ferlio.terminate();
        ferlio.waitForFinished(30000);
        // In the consumed case a missing error log reads as empty text and counts as not logged,
        // which is the expected result there.
        const bool logged =
            fileText(app + "FerlioE.log")
                .find(
                    "!!!Exception : TFerlioApplication.notify (std::runtime_error: Injected by the test)") !=
            std::string::npos;
        EXPECT_EQ(logged, c.logged) << fileText(app + "FerlioE.log");
    }
}

using Row = std::vector<std::string>; // address, module, unit, class, procedure, line

std::string trimmed(const std::string &text)
{
    // For "  12 " the first other character is at 2 and the last at 3, so substr(2, 2) gives "12".
    // A cell of spaces alone must return early, since substr from npos would throw.
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the call stack's thread block whose title holds `title`.
std::vector<Row> threadBlock(const std::string &stack, const std::string &title)
{
    std::vector<Row> rows;
    std::istringstream lines(stack);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        // getline splits at the line feed only. A carriage return left behind the closing bar
        // would count as one more cell and upset the counts below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 2 || line.front() != '|' || line.find("|-") == 0)
            continue;
        Row cells;
        // The leading bar is dropped so that it makes no empty first cell, and getline adds none
        // after the closing bar. "|a||b|" thus gives "a", "" and "b": an empty column keeps its
        // place.
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, '|');)
            cells.push_back(trimmed(cell));
        // A line with a single cell opens a block, and the rows after it belong to that block
        // until the next such line switches `inside` again.
        if (cells.size() == 1) { // a thread's title
            inside = cells[0].find(title) != std::string::npos;
            continue;
        }
        if (inside && cells.size() == 6)
            rows.push_back(cells);
    }
    return rows;
}

bool hasLine(const Row &row)
{
    // "12" counts as a line number, while "" and "0" do not. The cast is needed because isdigit is
    // undefined for negative char values.
    return !row[5].empty() && std::isdigit(static_cast<unsigned char>(row[5][0])) && row[5][0] != '0';
}

// A fault in another thread, and an exception escaping an event handler of the main thread.
TEST(CrashReportTest, TheReportNamesTheProgramsOwnFunctionsWithFileAndLine)
{
    const struct {
        const char *preload;
    } cases[] = {{FERLIO_BINARY_DIR "/crashreport/libcrashtrap_inject.so"},
                 {FERLIO_BINARY_DIR "/mainwindow/libferlio_throw_inject.so"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preload);
        QTemporaryDir root;
        QProcess ferlio;
        startCopy(ferlio, root, c.preload);
        const std::string report = root.path().toStdString() + "/app/Ferlio.elf";
        // Waits for the report and not for the end, because the second case's program goes on
        // running after it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return fs::exists(report) && crashtrap::TLogFile(report, true).Count() == 1; }, 60000));
        if (ferlio.state() == QProcess::Running) {
            ferlio.terminate();
            ferlio.waitForFinished(30000);
        }
        const std::string stack = crashtrap::TLogFile(report, true).CallStackText(0);

        const std::vector<Row> main = threadBlock(stack, "[Main]");
        const auto entry =
            std::find_if(main.begin(), main.end(), [](const Row &r) { return r[4] == "ProgramMain"; });
        ASSERT_NE(entry, main.end()) << stack;
        EXPECT_EQ((*entry)[1], "Ferlio");
        EXPECT_NE((*entry)[2].find("program_main"), std::string::npos) << stack;
        EXPECT_TRUE(hasLine(*entry)) << stack;

        // Where the faulting thread runs the program's own code, that code is named to its line.
        const std::vector<Row> faulting = threadBlock(stack, "Exception Thread");
        ASSERT_FALSE(faulting.empty()) << stack;
        // The faulting thread may run nothing but library code, so its rows are held to a file and
        // line only when one of them belongs to Ferlio. The main thread's ProgramMain row is
        // required in both cases.
        const bool ownCode =
            std::any_of(faulting.begin(), faulting.end(), [](const Row &r) { return r[1] == "Ferlio"; });
        if (ownCode) {
            EXPECT_TRUE(std::any_of(faulting.begin(), faulting.end(), [](const Row &r) {
                return r[1] == "Ferlio" && !r[2].empty() && hasLine(r);
            })) << stack;
        }
    }
}

} // namespace
