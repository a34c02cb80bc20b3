// End to end in child processes: a program reports a failure of its own through ProcessException. The
// report log holds the report in the report layout (checked section by section, masking times,
// addresses and ids), XML that xmllint accepts, a second identical failure raises the Count instead of
// adding a report, a restart asked by a filter starts the program again, and the crash helper sends
// the report to a local SMTP server.

#include "crashreport/codec/base64.h"
#include "crashreport/process/thread_titles.h"
#include "crashreport/report/log_file.h"
#include "crashreport/report/report_sections.h"
#include "crashreport/tests/command_output.h"
#include "crashreport/tests/script_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace crashtrap {
namespace {

using testing::CommandOutput;

class ReportTesteeTest : public ::testing::Test {
protected:
    // Runs the testee to its end; its standard output.
    std::string run(const QStringList &environment = {})
    {
        QProcess testee;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESTEE_FOLDER", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString &pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        testee.setProcessEnvironment(env);
        testee.start(CRASHTRAP_REPORT_TESTEE, {"crash", dir.path()});
        EXPECT_TRUE(testee.waitForFinished(60000));
        return testee.readAllStandardOutput().toStdString();
    }
    std::string log() const { return dir.filePath("Ferlio.elf").toStdString(); }
    QTemporaryDir dir;
};

// The report with every time, address, id and system value masked.
std::string masked(std::string report)
{
    report = std::regex_replace(report, std::regex("[0-9A-F]{16}"), "<address>");
    report =
        std::regex_replace(report, std::regex("(  [1-7]\\.[0-9]+ [^:\\r\\n]*: )[^\\r\\n]*"), "$1<value>");
    report = std::regex_replace(report, std::regex("ID=[0-9]+"), "ID=<id>");
    return report;
}

TEST_F(ReportTesteeTest, ReportLayoutXmlAndTheSameCrashTwiceIsADuplicate)
{
    EXPECT_EQ(run(), "processed 0\n");
    std::filesystem::remove(dir.filePath("crashed").toStdString());
    EXPECT_EQ(run(), "processed 0\n");

    TLogFile file(log(), true);
    ASSERT_EQ(file.Count(), 1) << "the second report is a duplicate";
    EXPECT_EQ(file.ItemValue("2.8", 0), "2");
    EXPECT_EQ(file.ItemValue("2.5", 0), "std::runtime_error");
    EXPECT_EQ(file.ItemValue("2.6", 0), "The stream could not be opened.");
    EXPECT_EQ(file.ItemValue("2.3", 0), "crashreport_report_testee");
    EXPECT_TRUE(std::regex_match(file.ItemValue("2.7", 0), std::regex("[0-9A-F]{4}")));

    const std::string report = masked(file.Report(0));
    // The testee runs at the runner's priority (the suite may run under nice).
    const std::string exceptionThread = "|Exception Thread: ID=<id>; Priority=" +
                                        LinuxThreadInfo(static_cast<std::uint32_t>(::getpid())).Priority +
                                        "; [Main] (crashreport_rep)";
    EXPECT_TRUE(report.starts_with("CrashTrap 7.0.0\r\n\r\nApplication:\r\n")) << report;
    const char *items[] = {"  1.1 Start Date      : <value>\r\n",
                           "  1.6 Up Time         : <value>\r\n",
                           "\r\n\r\nException:\r\n",
                           "  2.10 Note         : <value>\r\n",
                           "\r\n\r\nUser:\r\n",
                           "\r\n\r\nComputer:\r\n",
                           "\r\n\r\nOperating System:\r\n",
                           "  6.5 Charset : <value>\r\n",
                           "\r\nCall Stack Information:\r\n",
                           exceptionThread.c_str(),
                           "\r\nModules Information:\r\n",
                           "\r\nProcesses Information:\r\n",
                           "\r\nAssembler Information:\r\n",
                           "  ; <-- EXCEPTION\r\n",
                           "\r\nRegisters:\r\n"};
    std::size_t at = 0;
    for (const char *item : items) {
        SCOPED_TRACE(item);
        const auto found = report.find(item, at);
        ASSERT_NE(found, std::string::npos) << report.substr(at, 400);
        at = found;
    }
    const TReportSections sections = SplitReportSections(file.Report(0));
    EXPECT_NE(sections.CallStack.find("|report_testee.cpp|"), std::string::npos) << sections.CallStack;
    EXPECT_NE(sections.Modules.find("|crashreport_report_testee|"), std::string::npos);
    EXPECT_FALSE(sections.Processes.empty());

    const std::string xml = dir.filePath("Ferlio.xml").toStdString();
    file.SaveAsXml(xml);
    EXPECT_EQ(CommandOutput("xmllint --noout '" + xml + "' 2>&1; echo rc=$?"), "rc=0\n");
}

TEST_F(ReportTesteeTest, TheResultSaysWhetherTheExceptionIsHandedOn)
{
    const struct {
        const char *environment;
        const char *printed;
        int reports;
    } cases[] = {
        {"TESTEE_DIALOG=0", "processed 0\n", 1},
        {"TESTEE_BEHAVIOUR=0xD8", "processed 1\n", 1},
        {"TESTEE_HANDLER=0", "processed 0\n", 0},
        {"TESTEE_HANDLER=1", "processed 1\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.environment);
        std::filesystem::remove(log());
        std::filesystem::remove(dir.filePath("crashed").toStdString());
        EXPECT_EQ(run({c.environment}), c.printed);
        EXPECT_EQ(std::filesystem::exists(log()) ? TLogFile(log(), true).Count() : 0, c.reports);
    }
}

// Another thread is held while the report is made when the behaviour options ask for it, and runs
// again afterwards however processing ends.
TEST_F(ReportTesteeTest, BehaviourOptionsHoldOtherThreadsWhileTheReportIsMade)
{
    const struct {
        QStringList environment;
        const char *printed;
    } cases[] = {
        {{"TESTEE_BEHAVIOUR=0x58"}, "worker R\nprocessed 0\nworker resumed\n"},
        {{"TESTEE_BEHAVIOUR=0x01"}, "worker R\nprocessed 0\nworker resumed\n"}, // not a runtime thread
        {{"TESTEE_BEHAVIOUR=0x04"}, "worker S\nprocessed 0\nworker resumed\n"},
        {{"TESTEE_BEHAVIOUR=0x05"}, "worker S\nprocessed 0\nworker resumed\n"},
        {{"TESTEE_BEHAVIOUR=0x04", "TESTEE_VETO=1"}, "worker S\nprocessed 1\nworker resumed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.environment.join(' ').toStdString());
        std::filesystem::remove(dir.filePath("crashed").toStdString());
        EXPECT_EQ(run(c.environment + QStringList {"TESTEE_WORKER=1"}), c.printed);
    }
}

// A console program writes its report to standard output, a CGI program answers with the report as a
// web page, and so does a windowed one asked for a web page; the log keeps the report either way.
TEST_F(ReportTesteeTest, ConsoleAndWebPageOutputs)
{
    const std::string introduction = "An error has occurred during program execution.\r\n"
                                     "Please read the following information for further details.\r\n\r\n"
                                     "CrashTrap 7.0.0\r\n\r\nApplication:\r\n";
    const struct {
        QStringList environment;
        std::string begins;
        const char *holds; // besides the Ok line, for a page
    } cases[] = {
        {{"TESTEE_CONSOLE=1", "TESTEE_DIALOG=3"}, introduction, "|report_testee.cpp"},
        {{"TESTEE_CONSOLE=1", "TESTEE_DIALOG=3", "REQUEST_METHOD=GET"},
         "Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: ",
         "Exception Thread"},
        {{"TESTEE_DIALOG=3", "TESTEE_OUTPUT=2"},
         "Content-Type: text/html\r\nContent-Length: ",
         "Exception Thread"},
        {{"TESTEE_CONSOLE=1", "TESTEE_DIALOG=0", "REQUEST_METHOD=GET"},
         "Status: 200 Error\r\n",
         "The stream could not be opened."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.environment.join(' ').toStdString());
        std::filesystem::remove(log());
        std::filesystem::remove(dir.filePath("crashed").toStdString());
        const std::string out = run(c.environment + QStringList {"TESTEE_NO_AUTO_CLOSE=1"});
        EXPECT_TRUE(out.starts_with(c.begins)) << out.substr(0, 300);
        EXPECT_TRUE(out.ends_with("processed 0\n")) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
        EXPECT_NE(out.find(c.holds), std::string::npos);
        if (out.find("Content-Type") != std::string::npos) {
            EXPECT_NE(out.find("<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\""),
                      std::string::npos);
            const auto length = out.find("Content-Length: ") + 16;
            const auto body = out.find("\r\n\r\n", length) + 4;
            EXPECT_EQ(std::stoul(out.substr(length)),
                      out.size() - body - std::string("processed 0\n").size());
        }
        EXPECT_EQ(std::filesystem::exists(log()) ? TLogFile(log(), true).Count() : 0, 1);
    }
}

// A CGI program whose send options ask for it sends the last page it answered with (LastHTMLPage.html
// in the temporary folder) in the report's package.
TEST_F(ReportTesteeTest, ACgiProgramSendsItsLastPageWithTheReport)
{
    test::ScriptServer smtp;
    ASSERT_NE(smtp.port(), 0);
    const std::string temporary = dir.filePath("tmp").toStdString();
    std::filesystem::create_directories(temporary);
    std::ofstream(temporary + "/LastHTMLPage.html") << "<p>Channel list of the request</p>";
    const std::string out = run({"TESTEE_CONSOLE=1", "REQUEST_METHOD=GET", "TESTEE_DIALOG=0",
                                 "TMPDIR=" + QString::fromStdString(temporary), "TESTEE_SEND_OPTIONS=0x40",
                                 "TESTEE_SMTP_PORT=" + QString::number(smtp.port())});
    EXPECT_TRUE(out.starts_with("Status: 200 Error\r\n")) << out.substr(0, 200);
    ASSERT_EQ(smtp.count(), 1);
    const std::string message = smtp.message(1);
    const auto at = message.find("filename=\"BugReport.zip\"");
    ASSERT_NE(at, std::string::npos) << message;
    const auto start = message.find("\r\n\r\n", at) + 4;
    std::string base64;
    for (char c : message.substr(start, message.find("--=_", start) - start))
        if (c != '\r' && c != '\n')
            base64 += c;
    const std::string zip = dir.filePath("received.zip").toStdString();
    std::ofstream(zip, std::ios::binary) << DecodeBase64(base64);
    EXPECT_EQ(CommandOutput("unzip -p '" + zip + "' LastHTMLPage.html"),
              "<p>Channel list of the request</p>");
}

TEST_F(ReportTesteeTest, ARestartAskedByAFilterStartsTheProgramAgain)
{
    run({"TESTEE_RESTART=1"});
    const std::string marker = dir.filePath("restarted").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 30000))
        << "the restarted program writes its marker";
}

TEST_F(ReportTesteeTest, TheCrashHelperShowsTheDetailedDialogUntilItClosesItself)
{
    // The auto-close timer (1 s) ends the dialog as nobody touches it; the program then continues.
    EXPECT_EQ(run({"TESTEE_DIALOG=3"}), "processed 0\n");
    EXPECT_FALSE(std::filesystem::exists(dir.filePath("restarted").toStdString()));
}

TEST_F(ReportTesteeTest, TheCrashHelperSendsTheReport)
{
    test::ScriptServer smtp;
    ASSERT_NE(smtp.port(), 0);
    EXPECT_EQ(run({"TESTEE_SMTP_PORT=" + QString::number(smtp.port())}), "processed 0\n");
    ASSERT_EQ(smtp.count(), 1);
    const std::string message = smtp.message(1);
    EXPECT_NE(message.find("Subject: Ferlio crash"), std::string::npos);
    EXPECT_NE(message.find("filename=\"BugReport.zip\""), std::string::npos);
}

TEST_F(ReportTesteeTest, TheSameCrashTwiceIsSentOnce)
{
    test::ScriptServer smtp;
    ASSERT_NE(smtp.port(), 0);
    const QString port = "TESTEE_SMTP_PORT=" + QString::number(smtp.port());
    EXPECT_EQ(run({port}), "processed 0\n");
    std::filesystem::remove(dir.filePath("crashed").toStdString());
    EXPECT_EQ(run({port}), "processed 0\n");
    EXPECT_EQ(smtp.count(), 1) << "the duplicate is counted, not sent";
    EXPECT_EQ(TLogFile(log(), true).ItemValue("2.8", 0), "2");
}

TEST_F(ReportTesteeTest, AFilterWithoutDialogSendsWithoutAsking)
{
    // The options' detailed dialog would close itself unanswered and send nothing.
    test::ScriptServer smtp;
    ASSERT_NE(smtp.port(), 0);
    EXPECT_EQ(run({"TESTEE_DIALOG=3", "TESTEE_FILTER=0", "TESTEE_SMTP_PORT=" + QString::number(smtp.port())}),
              "processed 0\n");
    EXPECT_EQ(smtp.count(), 1);
    EXPECT_EQ(TLogFile(log(), true).Count(), 1);
}

TEST_F(ReportTesteeTest, WithoutADisplayTheHelperSaysWhereTheReportIsAndEnds)
{
    // The detailed dialog never closes by itself here: nobody could answer it.
    QProcess testee;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("TESTEE_FOLDER", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TESTEE_DIALOG", "3");
    env.insert("TESTEE_NO_AUTO_CLOSE", "1");
    testee.setProcessEnvironment(env);
    testee.start(CRASHTRAP_REPORT_TESTEE, {"crash", dir.path()});
    ASSERT_TRUE(testee.waitForFinished(60000));
    EXPECT_EQ(testee.readAllStandardOutput().toStdString(), "processed 0\n");
    EXPECT_NE(testee.readAllStandardError().toStdString().find(log()), std::string::npos);
    EXPECT_EQ(TLogFile(log(), true).Count(), 1) << "stored though no dialog ran";
}

} // namespace
} // namespace crashtrap
