// The reporter installed in a running program: the capture testees fail in each way on request, and
// every failure must end in exactly one stored report whose call stack names the failing function
// and line (through the testee's map file), then in the exit the failure calls for.

#include "crashreport/report/log_file.h"
#include "crashreport/tests/capture_stack_rows.h"

#include <cstring>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

using namespace crashtrap;
using namespace crashtrap::testing;
namespace fs = std::filesystem;

struct TesteeRun {
    bool Crashed = false; // ended by a signal
    int ExitCode = -1;
    std::string Output;
    std::vector<std::string> Reports;
};

// Runs a copy of the testee (its map beside it) in a fresh folder; the reports land there too.
// `options` (ctdatagen's key=value words) rewrite the copy's options block.
TesteeRun runTestee(const QTemporaryDir &dir, const std::string &testee, const std::string &what,
                    const std::string &options = {})
{
    const std::string name = fs::path(testee).filename();
    const std::string copy = dir.path().toStdString() + "/" + name;
    fs::copy_file(testee, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(testee + ".map", copy + ".map", fs::copy_options::overwrite_existing);
    if (!options.empty()) {
        const std::string block = copy + ".ctdata";
        const std::string rewrite = FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                                      "/crashreport/tests/capture_testee/testee.options " +
                                    block + " " + options + " && objcopy --update-section ctdata=" + block +
                                    " " + copy;
        EXPECT_EQ(std::system(rewrite.c_str()), 0) << rewrite;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    process.setProcessEnvironment(env);
    process.start(QString::fromStdString(copy), {QString::fromStdString(what)});
    TesteeRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << what << " did not end";
        return run;
    }
    run.Crashed = process.exitStatus() == QProcess::CrashExit;
    run.ExitCode = process.exitCode();
    run.Output = process.readAllStandardOutput().toStdString();
    const std::string log = copy + ".elf";
    if (fs::exists(log)) {
        const TLogFile file(log, true);
        for (int i = 0; i < file.Count(); ++i)
            run.Reports.push_back(file.Report(i));
    }
    return run;
}

std::string item(const std::string &report, const std::string &id)
{
    const auto at = report.find("  " + id + " ");
    if (at == std::string::npos)
        return {};
    const auto colon = report.find(": ", at);
    return report.substr(colon + 2, report.find("\r\n", colon) - colon - 2);
}

// True when a row of the report's call stack names `procedure` of the testee at the marked line
// (any line when `tag` is empty).
::testing::AssertionResult namesProcedure(const std::string &report, const std::string &procedure,
                                          const std::string &tag)
{
    const int line = tag.empty() ? 0 : MarkedLine(CRASHTRAP_TESTEE_SOURCE, tag);
    std::string seen;
    for (const StackRow &row : StackRows(SplitReportSections(report).CallStack)) {
        seen += row.Procedure + " " + row.Line + "; ";
        if (row.Procedure == procedure && row.Unit == "capture_testee.cpp" && !row.Line.empty() &&
            (line == 0 || row.Line.rfind(std::to_string(line) + "[", 0) == 0))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no row " << procedure << " " << line << " in: " << seen;
}

struct Case {
    const char *What;
    int Signal;   // the signal that ends the testee, 0 for a normal exit
    int ExitCode; // for a normal exit
    int Reports;  // how many reports
    const char *Class;
    const char *Procedure;
    const char *Tag; // the marked line of the procedure's row; empty: any line
};

const Case kFailures[] = {
    {"slot", 0, 1, 1, "std::runtime_error", "ThrowFromSlot", "slot"},
    {"thread", 0, 1, 1, "std::logic_error", "ThrowInThread", "thread"},
    {"vector", 0, 1, 1, "std::out_of_range", "main", "vectorcall"},
    {"null-main", SIGSEGV, 0, 1, "EAccessViolation", "NullWriteInMain", "nullmain"},
    {"null-worker", SIGSEGV, 0, 1, "EAccessViolation", "NullWriteInWorker", "nullworker"},
    {"divide", SIGFPE, 0, 1, "EDivByZero", "DivideByZero", "divide"},
    {"abort", SIGABRT, 0, 1, "EExternalException", "CallAbort", "abort"},
    {"overflow", SIGSEGV, 0, 1, "EStackOverflow", "Recurse", ""},
    {"destructor", 0, 1, 1, "std::runtime_error", "~ThrowsWhenDestroyed", "destructor"},
    {"together", SIGSEGV, 0, 2, "EAccessViolation", "FaultTogether", "together"},
    // Another thread holds the allocator's lock when the fault comes: the handler must not need it.
    {"lock-held", SIGSEGV, 0, 1, "EAccessViolation", "NullWriteInMain", "nullmain"},
    // Another thread is inside dlopen: naming the frames' modules must not need the loader's lock.
    {"loader-held", SIGSEGV, 0, 1, "EAccessViolation", "NullWriteInMain", "nullmain"},
};

TEST(CaptureTesteeTest, EachFailureEndsInOneReportPerExceptionNamingItsFunctionAndLine)
{
    for (const Case &c : kFailures) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, c.What);
        if (c.Signal) {
            EXPECT_TRUE(run.Crashed);
            EXPECT_EQ(run.ExitCode, c.Signal);
        } else {
            EXPECT_FALSE(run.Crashed);
            EXPECT_EQ(run.ExitCode, c.ExitCode);
        }
        ASSERT_EQ(static_cast<int>(run.Reports.size()), c.Reports);
        for (const std::string &report : run.Reports) {
            EXPECT_EQ(item(report, "2.5"), c.Class);
            EXPECT_TRUE(namesProcedure(report, c.Procedure, c.Tag));
        }
    }
}

TEST(CaptureTesteeTest, AWorkerFaultComesFirstAndNamesWhereTheWorkerWasCreated)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, "null-worker");
    ASSERT_EQ(run.Reports.size(), 1u);
    const std::string stack = SplitReportSections(run.Reports[0]).CallStack;
    const auto first = stack.find("|Exception Thread: ");
    ASSERT_NE(first, std::string::npos) << stack;
    EXPECT_EQ(stack.find(" Thread: "), first + std::strlen("|Exception")) << "its block comes first";
    const auto calling = stack.find("|Calling Thread: ");
    ASSERT_NE(calling, std::string::npos) << stack;
    const std::string block = stack.substr(calling, stack.find("|\r\n|Running", calling) - calling);
    const std::string line = std::to_string(MarkedLine(CRASHTRAP_TESTEE_SOURCE, "spawnworker"));
    EXPECT_TRUE(
        std::regex_search(block, std::regex("\\|capture_testee.cpp *\\| *\\|main *\\|" + line + "\\[")))
        << stack;
}

TEST(CaptureTesteeTest, ExceptionsTheProgramHandlesAreNotReported)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, "handled");
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "handled\n");
    EXPECT_TRUE(run.Reports.empty());
}

TEST(CaptureTesteeTest, AnExceptionHandedToTheManagerIsReportedAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, "manager");
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "continued\n");
    ASSERT_EQ(run.Reports.size(), 1u);
    EXPECT_EQ(item(run.Reports[0], "2.5"), "std::invalid_argument");
    EXPECT_EQ(item(run.Reports[0], "2.6"), "handed to the manager."); // message ends with a stop
    EXPECT_TRUE(namesProcedure(run.Reports[0], "ThrowToTheManager", "manager"));
}

TEST(CaptureTesteeTest, FaultMessagesNameTheAccess)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, "null-main");
    ASSERT_EQ(run.Reports.size(), 1u);
    const std::string message = item(run.Reports[0], "2.6");
    EXPECT_NE(message.find("Write of address 0000000000000000."), std::string::npos) << message;
    EXPECT_EQ(message.find("Access violation at address " + item(run.Reports[0], "2.2") +
                           " in module 'crashtrap_testee_capture'. Write"),
              0u)
        << message;
}

TEST(CaptureTesteeTest, AFrozenMainThreadIsReportedWithItsStack)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, "freeze");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "reports 1\n");
    ASSERT_EQ(run.Reports.size(), 1u);
    EXPECT_EQ(item(run.Reports[0], "2.5"), "EFrozenApplication");
    EXPECT_EQ(item(run.Reports[0], "2.6"), "The application seems to be frozen.");
    EXPECT_TRUE(namesProcedure(run.Reports[0], "BlockMainThread", "freeze"));
}

TEST(CaptureTesteeTest, LongWorkThatKeepsTheLoopAnsweringIsNoFreeze)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, "busy");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "reports 0\n");
    EXPECT_TRUE(run.Reports.empty());
}

TEST(CaptureTesteeTest, LeaksLeftAtExitAreReportedWithTheirStacks)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_LEAKS, "leaks");
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Reports.size(), 1u);
    EXPECT_EQ(item(run.Reports[0], "2.5"), "EMemoryLeak");
    EXPECT_EQ(item(run.Reports[0], "2.6"),
              "Memory Leak: Total size=120 - Count=3."); // message ends with a stop
    for (const auto &[procedure, tag] :
         {std::pair {"LeakOne", "leak1"}, {"LeakTwo", "leak2"}, {"LeakThree", "leak3"}}) {
        SCOPED_TRACE(procedure);
        EXPECT_TRUE(namesProcedure(run.Reports[0], procedure, tag));
    }
}

// A block static initialisation made and kept for the process is no leak when the runtime's
// objects are purged (leak option 0x04), and is one otherwise.
TEST(CaptureTesteeTest, BlocksMadeBeforeMainAreLeftOutWithThePurge)
{
    const struct {
        const char *Options;
        const char *Message; // empty: not checked
        bool StartupReported;
    } cases[] = {
        {"LeakOptions=0x1F", "Memory Leak: Total size=120 - Count=3.", false},
        // The reporter's own blocks made before main are reported too.
        {"LeakOptions=0x1B", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Options);
        QTemporaryDir dir;
        const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_LEAKS, "leaks", c.Options);
        EXPECT_EQ(run.ExitCode, 0); // the report at the very end ends cleanly
        ASSERT_EQ(run.Reports.size(), 1u);
        if (*c.Message) {
            EXPECT_EQ(item(run.Reports[0], "2.6"), c.Message);
        }
        EXPECT_TRUE(namesProcedure(run.Reports[0], "LeakTwo", "leak2"));
        EXPECT_EQ(static_cast<bool>(namesProcedure(run.Reports[0], "MakeStartupTable", "startup")),
                  c.StartupReported);
    }
}

TEST(CaptureTesteeTest, ACrashHelperOfTheProgramCatchesNoLeaks)
{
    QTemporaryDir dir;
    const TesteeRun run =
        runTestee(dir, CRASHTRAP_TESTEE_LEAKS, "--crashtrap-helper=" + dir.path().toStdString() + "/none",
                  "LeakOptions=0x1B");
    EXPECT_TRUE(run.Reports.empty()); // its block made before main would be one
}

TEST(CaptureTesteeTest, AProgramThatFreesEverythingReportsNoLeak)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_LEAKS, "clean");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Reports.empty());
}

TEST(CaptureTesteeTest, WithoutLeakCatchingNothingIsReportedAtExit)
{
    QTemporaryDir dir;
    const TesteeRun run = runTestee(dir, CRASHTRAP_TESTEE_CAPTURE, "leaks");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Reports.empty());
}

} // namespace
