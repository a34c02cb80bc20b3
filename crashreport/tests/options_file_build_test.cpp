// The build's tool for a program's crash-report options: every field a maintainer sets reaches the
// program's configuration block, a bad value stops the build with the key and what it takes, and a
// password comes only from the build's environment or a file outside the source tree.

#include "crashreport/core/crash_module_options.h"
#include "crashreport/modules/ctdata_block.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace crashtrap {
namespace {

namespace fs = std::filesystem;

// What one run of the tool leaves behind. ExitCode keeps its -1 when the process never finished,
// and Read turns true only after exit code 0 and a block that could be read back. A test must
// therefore check both before it trusts Options or Filters, which otherwise hold just what an
// unfilled reader gives.
struct BuildRun {
    int ExitCode = -1;
    std::string Errors;
    TCrashOptionsRecord Options;
    std::vector<TCrashExceptionFilter> Filters;
    bool Read = false;
};

// Runs the tool on `lines` (an options file in `folder`) with the build's environment holding
// CRASH_TEST_SMTP_PASSWORD.
BuildRun build(const std::string &folder, const std::string &lines, const QStringList &arguments = {})
{
    // Both files go into the caller's folder, so the caller decides whether the tool sees an
    // options file inside a source tree or outside one.
    const std::string file = folder + "/options.txt", block = folder + "/block";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the tool starts.
    std::ofstream(file, std::ios::binary) << lines;
    // Several runs may share one folder. A block left by an earlier run would otherwise be read as
    // the result of this one.
    fs::remove(block);
    QProcess tool;
    // The process environment set below replaces the inherited one as a whole, so it starts as a
    // copy of the current environment and gains one variable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CRASH_TEST_SMTP_PASSWORD", "smtp-secret");
    tool.setProcessEnvironment(env);
    // The arguments go to the tool as a list with no shell between, so spaces, semicolons and
    // percent signs reach it unchanged. The options file and the block come first, then any
    // KEY=value arguments.
    tool.start(FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen",
               QStringList {QString::fromStdString(file), QString::fromStdString(block)} + arguments);
    BuildRun run;
    // A tool that cannot start, or runs longer than 60 seconds, returns here with exit code -1 and
    // empty Errors. Tests that expect success fail on the code; tests that expect a refusal fail
    // on the missing error text.
    if (!tool.waitForFinished(60000))
        return run;
    run.ExitCode = tool.exitCode();
    run.Errors = tool.readAllStandardError().toStdString();
    std::ifstream in(block, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    TCrashModuleOptions read("");
    TCTDataContents contents;
    // The exit code is tested first, so the block is parsed only after a successful run and a
    // stopped build leaves Read false.
    run.Read = run.ExitCode == 0 && ReadSectionBlock(bytes.str(), read, contents, false, true, {});
    run.Options = read.Values();
    run.Filters = read.Filters().Items();
    return run;
}

// Takes the whole path once: text lines go through the tool into a block, the block is read back,
// and the fields are compared with what the lines said. The values differ from one another where a
// mix-up would matter, such as ports 2525, 8443 and 3128.
TEST(OptionsFileBuildTest, EveryFieldSendingNeedsReachesTheBlock)
{
    QTemporaryDir outside;
    const std::string zipPassword = outside.filePath("zip.pw").toStdString();
    // The file ends in a line break, yet the password expected below is "zip-secret" alone: the
    // tool must drop the line end, or the archive would get a different password from the one
    // written.
    std::ofstream(zipPassword) << "zip-secret\n";
    const BuildRun run =
        build(outside.path().toStdString(), "EmailSendMode=2\n"
                                            "SmtpHost=127.0.0.1\n"
                                            "SmtpPort=2525\n"
                                            "SmtpSender=Ferlio <crash@example.test>\n"
                                            "SmtpUser=reporter\n"
                                            "SmtpPassword=env:CRASH_TEST_SMTP_PASSWORD\n"
                                            "EmailAddresses=crash@example.test; help@example.test\n"
                                            "EmailSubject=Ferlio %_MainModuleVer%: %_ExceptMsg%\n"
                                            "EmailMessage=It stopped:%_LineBreak%%_ExceptMsg%\n"
                                            "ZipPassword=file:" +
                                                zipPassword +
                                                "\n"
                                                "WebSendMode=6\n"
                                                "WebLocation=https://bugs.example.test/mantis/\n"
                                                "WebUser=uploader\n"
                                                "WebPort=8443\n"
                                                "ProxyLocation=proxy.example.test\n"
                                                "ProxyPort=3128\n"
                                                "ProxyUser=proxied\n"
                                                "TrackerProject=Ferlio\n"
                                                "TrackerCategory=Crashes\n"
                                                "TrackerUser=reporter\n"
                                                "TrackerAssignTo=maintainer\n"
                                                "Filter=1|EAbort||0|0|0|0\n"
                                                "Filter=1|EAccessViolation|at address|2|4|2|2\n"
                                                "MessageText3=Ferlio stopped\n"
                                                "TextsLanguage=English\n"
                                                "ForegroundTab=1\n");
    // The remaining checks make sense only with a block that was built and read, so these two end
    // the test at once and print the tool's own error.
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    ASSERT_TRUE(run.Read);
    const TCrashOptionsRecord &o = run.Options;
    EXPECT_EQ(o.SmtpPort, 2525);
    EXPECT_EQ(o.SmtpSender, "Ferlio <crash@example.test>");
    EXPECT_EQ(o.SmtpUser, "reporter");
    // The block holds the value of the variable that build() sets, not the reference
    // "env:CRASH_TEST_SMTP_PASSWORD" from the options line.
    EXPECT_EQ(o.SmtpPassword, "smtp-secret");
    EXPECT_EQ(o.ZipPassword, "zip-secret");
    EXPECT_EQ(o.EmailSubject, "Ferlio %_MainModuleVer%: %_ExceptMsg%");
    EXPECT_EQ(o.EmailMessage, "It stopped:%_LineBreak%%_ExceptMsg%");
    EXPECT_EQ(o.WebSendMode, 6);
    EXPECT_EQ(o.WebUser, "uploader");
    EXPECT_EQ(o.WebPort, 8443);
    EXPECT_EQ(o.ProxyLocation, "proxy.example.test");
    EXPECT_EQ(o.ProxyPort, 3128);
    EXPECT_EQ(o.ProxyUser, "proxied");
    EXPECT_EQ(o.TrackerProject, "Ferlio");
    EXPECT_EQ(o.TrackerCategory, "Crashes");
    EXPECT_EQ(o.TrackerUser, "reporter");
    EXPECT_EQ(o.TrackerAssignTo, "maintainer");
    // Must end the test on a wrong count, because the lines below index the vector directly. The
    // filters keep the order of their lines.
    ASSERT_EQ(run.Filters.size(), 2u);
    EXPECT_EQ(run.Filters[0].ExceptionClass, "EAbort");
    EXPECT_EQ(run.Filters[1].ExceptionClass, "EAccessViolation");
    EXPECT_EQ(run.Filters[1].Message, "at address");
    // In "1|EAccessViolation|at address|2|4|2|2" the 4 occurs once, as the fifth part, so this
    // value ties DialogChoice to its place in the line.
    EXPECT_EQ(run.Filters[1].DialogChoice, 4);
    EXPECT_EQ(run.Filters[1].Action, 2);
    // The number in the key is the array index itself, counted from 0: MessageText3 fills
    // MessageTexts[3].
    EXPECT_EQ(o.MessageTexts[3], "Ferlio stopped");
    EXPECT_EQ(o.ForegroundTab, 1);
}

// Each row is a small options file that must stop the build with a given piece of error text. The
// rows cover numbers out of range or with trailing letters, malformed addresses, passwords written
// openly or read from a wrong place, unknown keys, and settings that need another one, such as
// EmailSendMode=1 without EmailAddresses.
TEST(OptionsFileBuildTest, ABadValueStopsTheBuildNamingTheKeyAndWhatItTakes)
{
    QTemporaryDir tree;
    const std::string root = tree.path().toStdString();
    // An empty .git folder is enough to mark the tree. It stands above each row's options file,
    // but only the password file kept in the tree is refused for it.
    fs::create_directories(root + "/.git"); // the options file lies in a source tree
    const std::string committed = root + "/smtp.pw";
    std::ofstream(committed) << "in-the-tree\n";
    const struct {
        std::string line;
        const char *said; // part of the build's error
        // The default lets rows that need no extra argument end after the error text.
        QStringList arguments = {};
    } cases[] = {
        {"SmtpPort=70000", "SmtpPort: a number from 1 to 65535"},
        {"SmtpPort=25x", "SmtpPort: a number from 1 to 65535"},
        {"EmailSendMode=4", "EmailSendMode: a number from 0 to 3"},
        {"WebSendMode=-1", "WebSendMode: a number from 0 to 6"},
        {"DialogType=9", "DialogType: a number from 0 to 3"},
        {"SendOptions=0x10000", "SendOptions: a bit set from 0 to 0xFFFF"},
        {"SmtpHost=mail.example.test:25", "SmtpHost: a host name or address alone"},
        {"EmailAddresses=crash-at-example.test", "EmailAddresses: e-mail addresses"},
        {"WebLocation=https://exa mple.test:port/", "WebLocation: a web location"},
        {"SmtpPassword=hunter2", "SmtpPassword: a password never stands in this file"},
        {"WebPassword=env:CRASH_TEST_NOT_SET", "WebPassword: the build's environment has no variable"},
        {"ZipPassword=file:relative.pw", "ZipPassword: file: needs an absolute path"},
        {"TrackerPassword=file:/nonexistent/tracker.pw", "TrackerPassword: cannot read"},
        {"MessageText158=too far", "MessageText0 to MessageText157"},
        {"Filter=1|EAbort|", "Filter: Kind(0-1)|ExceptionClass|"},
        {"Filter=1||message|2|0|0|0", "Filter: Kind(0-1)|ExceptionClass|"},
        {"SmtpTimeout=30", "SmtpTimeout: unknown key"},
        {"EmailSendMode=2\nEmailAddresses=crash@example.test", "EmailSendMode=2 sends through SmtpHost"},
        {"EmailSendMode=1", "EmailSendMode=1 needs EmailAddresses"},
        {"WebSendMode=4\nWebLocation=https://bugs.example.test/", "files bugs under TrackerProject"},
        {"SmtpPassword=file:" + committed, "lies inside the source tree"},
        // A value given as the build's argument is checked as a line of the file.
        {"", "SmtpPassword: a password never stands", {"SmtpPassword=hunter2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line + c.arguments.join(' ').toStdString());
        // The row with an empty line writes an empty options file, so its error can come only from
        // the argument.
        const BuildRun run = build(root, c.line.empty() ? "" : c.line + "\n", c.arguments);
        // A run that timed out also has a code other than 0, so this check needs the text check
        // after it. Both let the loop go on, so one failing row does not hide the others.
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_NE(run.Errors.find(c.said), std::string::npos) << run.Errors;
    }
}

// The program's own options as committed: the mail's subject and body name the program, its version
// and the exception in each of its languages, and no password stands in the file.
TEST(OptionsFileBuildTest, TheProgramsOptionsBuildAndHoldNoPassword)
{
    QTemporaryDir dir;
    std::ifstream in(FERLIO_SOURCE_DIR "/mainwindow/crash_report_options.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The text is copied to a temporary folder and ReportTo is passed as an argument, so the text
    // scanned for passwords below is exactly the committed file.
    const BuildRun run = build(dir.path().toStdString(), text.str(), {"ReportTo=mailto:crash@example.test"});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    ASSERT_TRUE(run.Read);
    for (const std::string &field : {run.Options.EmailSubject, run.Options.EmailMessage}) {
        SCOPED_TRACE(field);
        EXPECT_NE(field.find("%_ExceptMsg%"), std::string::npos);
        // The two words share their first four bytes and differ in the last two, so a text in one
        // script cannot satisfy the search for the other.
        EXPECT_NE(field.find("\xe5\xb4\xa9\xe6\xba\x83"), std::string::npos); // simplified Chinese
        EXPECT_NE(field.find("\xe5\xb4\xa9\xe6\xbd\xb0"), std::string::npos); // traditional Chinese
    }
    EXPECT_NE(run.Options.EmailSubject.find("%_MainModuleName% %_MainModuleVer%"), std::string::npos);
    std::istringstream lines(text.str());
    // The search matches any key that ends in "Password", even one with an empty value or an env:
    // reference. Lines starting with "#" are exempt, so a remark may mention such a key.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("#") || line.find("Password=") == std::string::npos) << line;
}

} // namespace
} // namespace crashtrap
