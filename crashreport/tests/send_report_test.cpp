// Delivery of a report end to end: SMTP to a real local server (aiosmtpd) with login, to a mail
// exchanger found through a local DNS responder, HTTP and FTP upload to local servers, and the
// failures: refused login, a server that never answers, a redirect loop, empty options.

#include "crashreport/codec/base64.h"
#include "crashreport/core/internal_warning.h"
#include "crashreport/core/message_table.h"
#include "crashreport/core/variables.h"
#include "crashreport/delivery/send_report.h"
#include "crashreport/tests/command_output.h"
#include "crashreport/tests/fake_web_site.h"
#include "crashreport/tests/loopback_servers.h"
#include "crashreport/tests/script_server.h"
#include "tests/support/ftp_test_server.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace crashtrap {
namespace {

namespace fs = std::filesystem;
using testing::CommandOutput;

std::string readFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &name, const std::string &text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(name, std::ios::binary) << text;
}

// Stands in for the progress window and keeps what it was told, so a test can look at it after the
// send.
class ProgressRecorder : public ISendProgress {
public:
    void Open() override { open = true, ++opened; }
    void SetStatus(const std::string &text) override { statuses.push_back(text); }
    // Keeps the highest value seen, so a later step that starts again from a lower one does not
    // hide that 100 was reached.
    void SetProgress(int p) override { last = std::max(last, p); }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool open = false;
    int opened = 0;
    int last = 0;
    std::vector<std::string> statuses;
};

// Holds the lines that are delicate in SMTP: a lone dot, which ends a message, and lines that
// begin with one or two dots.
constexpr const char *kReport = "CrashTrap 7.0.0\r\n\r\nException:\r\n----------\r\n  2.6 Message: boom.\r\n"
                                ".\r\n..two dots\r\n.one dot\r\nlast line\r\n";

// Prepares a complete send environment in a temporary folder, with a local mail host, recorded
// warnings and recorded message boxes. Both EmailSendMode and WebSendMode are left for each test
// to choose, along with the port or address of the server it starts.
class SendReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path().toStdString();
        // The environment points to the fixture's options, so what a test changes in them later is
        // seen by SendReport without setting this again.
        env.Options = &options;
        env.Text = [](int n) { return std::string(DefaultMessageText(n)); };
        env.ReportText = kReport;
        env.Files = ReportFileNames(folder + "/tmp", "Ferlio_crash.txt", 1234, 0x400000);
        fs::create_directories(folder + "/tmp");
        env.LogFileName = folder + "/log/Ferlio.elf";
        env.ComputerName = "testhost";
        env.UserName = "Tester";
        env.LocalHost = "testhost";
        env.Progress = &progress;
        env.Warnings = &warnings;
        env.TimeoutMs = 5000;
        env.MessageBox = [this](const std::string &text, const std::string &, bool) {
            boxes.push_back(text);
        };
        options.SendOptions = 0x10 | 0x01; // screenshot, progress
        options.EmailAddresses = "crash@example.test";
        // The line break is deliberate: left in the header, it would start a new header line. The
        // SMTP test expects "Crash report" instead.
        options.EmailSubject = "Crash\r\nreport";
        options.EmailMessage = "Hello.";
        options.SmtpHost = "127.0.0.1";
        options.SmtpSender = "ferlio@example.test";
        // The length 8 is that of the PNG signature. What follows is filler, enough for an
        // attachment that is packed but never decoded.
        writeFile(env.Files.Screenshot, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p'));
    }
    // Every warning line, to look for passwords in.
    std::string allWarnings() const
    {
        std::string all;
        for (const std::string &line : lines)
            all += line + "\n";
        return all;
    }
    // The zip attached to a stored message, written to a file.
    std::string attachedZip(const std::string &message)
    {
        const auto at = message.find("filename=\"BugReport.zip\"");
        EXPECT_NE(at, std::string::npos) << message;
        // EXPECT_NE records the failure but goes on, so the function has to leave here before npos
        // is used as a position.
        if (at == std::string::npos)
            return {};
        // The attachment's data begins after the blank line that ends its headers and stops at the
        // next boundary. "--=_" cannot occur inside, as the base64 alphabet has no dash.
        const auto start = message.find("\r\n\r\n", at) + 4;
        const auto end = message.find("--=_", start);
        std::string base64;
        for (char c : message.substr(start, end - start))
            if (c != '\r' && c != '\n')
                base64 += c;
        const std::string name = folder + "/received.zip";
        writeFile(name, DecodeBase64(base64));
        return name;
    }

    QTemporaryDir dir;
    std::string folder;
    TCrashOptionsRecord options;
    TSendEnvironment env;
    ProgressRecorder progress;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    // Declared after the lines it appends to, so those exist before it and are destroyed after it.
    TInternalWarnings warnings {[this](const std::string &line) { lines.push_back(line); }};
};

TEST(SmtpMessage, AddressesSubjectDotsAndAttachments)
{
    // The blank and the empty entries after the last semicolon must not become recipients.
    EXPECT_EQ(SplitAddresses("a@x.test; b@y.test; ,"), (std::vector<std::string> {"a@x.test", "b@y.test"}));
    // Only a dot at the start of a line is doubled, the first line included; the one that ends
    // "b." stays as it is.
    EXPECT_EQ(DotStuff(".\r\n..a\r\nb.\r\n.c"), "..\r\n...a\r\nb.\r\n..c");
    EXPECT_EQ(SmtpFromText("me@x.test", "Ann"), "\"Ann\" <me@x.test>");
    EXPECT_EQ(EnvelopeAddress("\"Ann\" <me@x.test>"), "me@x.test");
    // A sender that already carries a name and angle brackets is kept, and the user name "Bob" is
    // not added.
    EXPECT_EQ(SmtpFromText("Ann <me@x.test>", "Bob"), "Ann <me@x.test>");

    QTemporaryDir dir;
    const std::string png = dir.filePath("shot.png").toStdString();
    writeFile(png, std::string(100, 'x'));
    // The second attachment names a file that was never written, which is how one that vanished
    // before the send looks.
    const std::string text = SmtpMessageText(
        "Sat, 1 Jan 2000 00:00:00 +0000", "\"A\" <a@x.test>", "two\r\nlines", "b@y.test", "body",
        {{png, "Screenshot.png"}, {dir.filePath("gone").toStdString(), "gone"}}, "42");
    EXPECT_NE(text.find("\r\nSubject: two lines\r\nTo: <b@y.test>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Content-Type: image/png;\r\n        name=\"Screenshot.png\""), std::string::npos);
    EXPECT_EQ(text.find("gone"), std::string::npos) << "a vanished file is left out";
    // "eHh4" is base64 for "xxx", so this finds the start of the data. 100 bytes give 136
    // characters, which must be broken after 80.
    const auto line = text.find("eHh4");
    EXPECT_EQ(text.find("\r\n", line) - line, 80u);
    EXPECT_TRUE(text.ends_with("--=_xcjvnxkbhvfkxzhfdbvzldjhfv--\r\n"));
}

TEST(SmtpMessage, MailToLinkEncodesEverythingButLettersDigitsAndDash)
{
    // The two addresses are joined by a comma, the space becomes %20, and é is encoded byte by
    // byte from UTF-8 as %C3%A9.
    EXPECT_EQ(MailToLink("a@x.test; b@y.test", "Crash 1", "é-z\r\n"),
              "mailto:a@x.test,b@y.test?Subject=Crash%201&Body=%C3%A9-z%0D%0A");
}

TEST(SmtpMessage, OnlyTheTenNewestKeptPackagesRemain)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 12; ++i) {
        const fs::path name = folder / ("BugReport__" + std::to_string(i) + ".zip");
        writeFile(name.string(), "z");
        // Package 0 is 100 hours old and package 11 is 89, so with 12 packages and room for ten, 0
        // and 1 have to go. The times are set explicitly because files written this quickly could
        // share one.
        fs::last_write_time(name, now - std::chrono::hours(100 - i));
    }
    writeFile((folder / "holiday.zip").string(), "mine");
    // Older than every package, so it would be the first to go if the name were not considered.
    fs::last_write_time(folder / "holiday.zip", now - std::chrono::hours(1000));
    PruneKeptPackages(folder.string());
    EXPECT_FALSE(fs::exists(folder / "BugReport__0.zip"));
    EXPECT_FALSE(fs::exists(folder / "BugReport__1.zip"));
    EXPECT_TRUE(fs::exists(folder / "BugReport__2.zip"));
    EXPECT_TRUE(fs::exists(folder / "holiday.zip")) << "only the reporter's packages are pruned";
}

TEST_F(SendReportTest, SmtpWithLoginDeliversTheEncryptedZipAndKeepsDots)
{
    test::ScriptServer server({"mailer", "s3cret"});
    ASSERT_NE(server.port(), 0);
    options.EmailSendMode = 2;
    options.SmtpPort = server.port();
    options.SmtpUser = "mailer";
    options.SmtpPassword = "s3cret";
    options.AppendSwitch = 1;
    options.ZipPassword = "zip-pw";
    const TSendResult result = SendReport(env);
    EXPECT_TRUE(result.Ok) << allWarnings();
    ASSERT_EQ(server.count(), 1);
    const std::string message = server.message(1);
    EXPECT_NE(message.find("X-Rcpt-To: crash@example.test"), std::string::npos);
    EXPECT_NE(message.find("Subject: Crash report"), std::string::npos);
    // The message text comes first, then two blank lines, then the report.
    EXPECT_NE(message.find("\r\nHello.\r\n\r\n\r\nCrashTrap 7.0.0\r\n"), std::string::npos) << message;
    // Without dot-stuffing the lone dot would end the message here and the lines after it would be
    // lost.
    EXPECT_NE(message.find("\r\n.\r\n..two dots\r\n.one dot\r\nlast line\r\n"), std::string::npos)
        << "the server undoes the dot-stuffing: the text arrives as written";
    const std::string zip = attachedZip(message);
    const std::string listing = CommandOutput("unzip -P zip-pw -t '" + zip + "' 2>&1");
    EXPECT_NE(listing.find("testing: Ferlio_crash.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("testing: Screenshot.png"), std::string::npos) << listing;
    EXPECT_NE(listing.find("No errors detected"), std::string::npos) << listing;
    // Proves that the archive is really encrypted: the same test with another password must not
    // succeed.
    EXPECT_EQ(CommandOutput("unzip -P wrong -t '" + zip + "' 2>&1").find("No errors detected"),
              std::string::npos);
    // The packed report ends with two line breaks more than the text that was given.
    EXPECT_EQ(CommandOutput("unzip -P zip-pw -p '" + zip + "' Ferlio_crash.txt"),
              std::string(kReport) + "\r\n\r\n");
    EXPECT_GT(progress.opened, 0);
    EXPECT_EQ(progress.last, 100);
    EXPECT_FALSE(fs::exists(env.Files.Zip)) << "temporary files are deleted";
    EXPECT_FALSE(fs::exists(env.Files.Report));
}

TEST_F(SendReportTest, RefusedLoginFailsClearlyKeepsThePackageAndNeverShowsThePassword)
{
    test::ScriptServer server({"mailer", "right"});
    ASSERT_NE(server.port(), 0);
    options.EmailSendMode = 2;
    options.SmtpPort = server.port();
    options.SmtpUser = "mailer";
    options.SmtpPassword = "wrong-secret";
    options.SendOptions |= 0x02;
    options.BehaviourOptions |= 0x20;
    const TSendResult result = SendReport(env);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(server.count(), 0);
    EXPECT_EQ(warnings.LastCode(), 5);
    EXPECT_NE(allWarnings().find("SMTP"), std::string::npos);
    // The password is looked for both as written and in base64, the form in which SMTP logins
    // carry it, because a protocol line quoted in a warning would show the second.
    EXPECT_EQ(allWarnings().find("wrong-secret"), std::string::npos) << allWarnings();
    EXPECT_EQ(allWarnings().find(EncodeBase64("wrong-secret")), std::string::npos) << allWarnings();
    EXPECT_EQ(boxes, std::vector<std::string> {"Sorry, sending the message didn't work."});
    EXPECT_TRUE(fs::exists(folder + "/log/BugReport.zip")) << "the report is kept";
}

TEST_F(SendReportTest, DirectDeliveryFindsTheExchangerThroughDns)
{
    test::ScriptServer server;
    ASSERT_NE(server.port(), 0);
    test::UdpScriptServer dns([](const std::string &query) {
        // The reply repeats the query's 2-byte id so that it can be matched. Flags 0x8180 mark a
        // successful response, and the counts say one question and one answer. The question
        // follows the 12-byte header and is copied from the query.
        std::string reply = query.substr(0, 2) + "\x81\x80" + std::string("\0\x01\0\x01\0\0\0\0", 8);
        reply += query.substr(12);
        // "127.0.0.1" as a name: labels 127, 0, 0, 1
        const std::string name = std::string("\x03"
                                             "127"
                                             "\x01"
                                             "0"
                                             "\x01"
                                             "0"
                                             "\x01"
                                             "1",
                                             12) +
                                 '\0';
        // MX data starts with a 2-byte preference, here 10, followed by the exchanger's name.
        const std::string data = std::string("\0\x0a", 2) + name;
        // 0xC00C is a pointer to the name at offset 12, the one in the question. Then come type 15
        // (MX), class 1 (Internet), a lifetime of 0x0E10 = 3600 seconds and the 2-byte length of
        // the data.
        reply += std::string("\xc0\x0c\0\x0f\0\x01\0\0\x0e\x10", 10) + static_cast<char>(0) +
                 static_cast<char>(data.size()) + data;
        return reply;
    });
    writeFile(folder + "/resolv.conf", "nameserver 127.0.0.1\n");
    env.Dns = {folder + "/resolv.conf", dns.port(), ""};
    // Exchangers normally listen on port 25; this sends the direct delivery to the test server's
    // own port instead.
    env.DirectSmtpPort = server.port();
    options.EmailSendMode = 3;
    // "nodomain" has no domain to look up. It is reported in the warnings, but the send still
    // counts as a success because the other address was served.
    options.EmailAddresses = "crash@example.test;nodomain";
    const TSendResult result = SendReport(env);
    EXPECT_TRUE(result.Ok) << allWarnings();
    EXPECT_EQ(server.count(), 1);
    EXPECT_NE(allWarnings().find("nodomain"), std::string::npos)
        << "the address without a domain is reported";
}

TEST_F(SendReportTest, AServerThatNeverAnswersFailsWithinItsTimeOut)
{
    // In SMTP the server speaks first. This one waits for a line instead of greeting, so both
    // sides wait until the client's 300 ms are over.
    test::TcpScriptServer silent([](int fd) { test::ReadLine(fd); });
    options.EmailSendMode = 2;
    options.SmtpPort = silent.port();
    env.TimeoutMs = 300;
    EXPECT_FALSE(SendReport(env).Ok);
    EXPECT_EQ(warnings.LastCode(), 5);
    EXPECT_NE(warnings.LastText().find("timeout"), std::string::npos) << warnings.LastText();
}

TEST_F(SendReportTest, EmptyOptionsFailWithAWarningAndNothingSent)
{
    // Mail and web upload are both switched on, so one call has to warn about each: neither
    // failure may hide the other.
    options.EmailSendMode = 2;
    options.WebSendMode = 1;
    options.EmailAddresses.clear();
    options.EmailSubject.clear();
    options.EmailMessage.clear();
    options.SmtpHost.clear();
    options.SmtpSender.clear();
    options.WebLocation.clear();
    env.ReportText.clear();
    EXPECT_FALSE(SendReport(env).Ok);
    EXPECT_NE(allWarnings().find("no recipient"), std::string::npos) << allWarnings();
    EXPECT_NE(allWarnings().find("web location"), std::string::npos) << allWarnings();
}

TEST_F(SendReportTest, HttpUploadSendsThePackageAndReportsServerErrors)
{
    test::FakeWebSite site;
    site.on("/upload", [](const test::WebRequest &) { return test::WebReply::Page("ok"); });
    site.on("/broken", [](const test::WebRequest &) {
        // The server answers properly but with an error status, so the upload must fail even
        // though the transfer itself worked.
        return test::WebReply {500, "Server Error", {}, "no"};
    });
    // Redirects to itself, so the client has to give up by its own limit rather than follow
    // forever.
    site.on("/loop", [&](const test::WebRequest &) { return test::WebReply::Redirect(site.url("/loop")); });
    options.WebSendMode = 1;
    options.WebLocation = site.url("/upload");
    options.SendOptions |= 0x200;     // the computer name in the sent names
    fs::remove(env.Files.Screenshot); // a vanished attachment is left out
    EXPECT_TRUE(SendReport(env).Ok) << allWarnings();
    ASSERT_EQ(site.requests().size(), 1u);
    const auto parts = site.requests()[0].parts();
    ASSERT_FALSE(parts.empty());
    // The package is the last part of the posted form, and its name carries the ComputerName set
    // in SetUp.
    EXPECT_EQ(parts.back().fileName, "BugReport__testhost.zip");

    options.WebLocation = site.url("/broken");
    EXPECT_FALSE(SendReport(env).Ok);
    EXPECT_EQ(warnings.LastCode(), 6);
    EXPECT_NE(warnings.LastText().find("HTTP error code: 500"), std::string::npos) << warnings.LastText();

    options.WebLocation = site.url("/loop");
    EXPECT_FALSE(SendReport(env).Ok);
    EXPECT_EQ(warnings.LastCode(), 6);
}

TEST_F(SendReportTest, FtpUploadStoresThePackage)
{
    QTemporaryDir root;
    ferlio::test::FtpTestServer server(root.path().toStdString(),
                                       ferlio::test::FtpTestServer::Passive::Allowed);
    ASSERT_TRUE(server.started());
    options.WebSendMode = 3;
    options.WebLocation = server.url("/");
    options.WebUser = "uploader";
    options.WebPassword = "up-secret";
    EXPECT_TRUE(SendReport(env).Ok) << allWarnings();
    EXPECT_TRUE(fs::exists(root.filePath("BugReport.zip").toStdString()));

    // The package of the first upload is still in the server's folder, so this second send is
    // judged by its result and warning code, not by the file.
    options.WebPassword = "bad-secret";
    EXPECT_FALSE(SendReport(env).Ok);
    EXPECT_EQ(warnings.LastCode(), 8);
    EXPECT_EQ(allWarnings().find("bad-secret"), std::string::npos) << allWarnings();
}

// The desktop's mail program reads its attachment whenever the user sends, after this send and its
// temporary folder are gone: it gets a copy of its own beside the report log, and the subject and text
// with their variables filled in.
TEST_F(SendReportTest, TheDesktopMailProgramGetsAPackageThatOutlivesTheSend)
{
    options.EmailSendMode = 1;
    options.EmailSubject = "%_MainModuleName% %_MainModuleVer%: %_ExceptMsg%";
    options.EmailMessage = "Stopped:%_LineBreak%%_ExceptMsg%";
    // Report variables are shared by the whole process, not held in the environment, which is why
    // the test clears them at its end.
    SetReportVariable("_MainModuleName", "Ferlio");
    SetReportVariable("_MainModuleVer", "1.2.3.0");
    SetReportVariable("_ExceptMsg", "boom.");
    SetReportVariable("_LineBreak", "\r\n");
    // tm_year counts from 1900 and tm_mon from 0.
    env.ReportTime.tm_year = 126, env.ReportTime.tm_mon = 11, env.ReportTime.tm_mday = 14;
    std::vector<std::vector<std::string>> calls;
    // Records the command line instead of starting a mail program. The result 0 tells SendReport
    // that the start succeeded.
    env.Spawn = [&](const std::vector<std::string> &argv) {
        calls.push_back(argv);
        return 0; // xdg-email returns at once; the mail program goes on by itself
    };
    std::vector<std::string> attached;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Written again for each run, so that the second send has a screenshot to pack whatever
        // the first one cleaned up.
        writeFile(env.Files.Screenshot, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p'));
        ASSERT_TRUE(SendReport(env).Ok) << allWarnings();
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(run + 1));
        const std::vector<std::string> &argv = calls.back();
        // The checks below read fixed places: the subject at 3, the text at 5 and the address at
        // the end. The length is asserted first so that none of them reads past the arguments.
        ASSERT_GE(argv.size(), 9u);
        EXPECT_EQ(argv[0], "xdg-email");
        EXPECT_EQ(argv[3], "Ferlio 1.2.3.0: boom.");
        EXPECT_EQ(argv[5], "Stopped:\r\nboom.");
        EXPECT_EQ(argv.back(), "crash@example.test");
        const auto attach = std::find(argv.begin(), argv.end(), "--attach");
        ASSERT_NE(attach, argv.end());
        attached.push_back(*(attach + 1));
        EXPECT_EQ(fs::path(attached.back()).filename(), "BugReport.zip");
        // Each package lies in a folder of its own below Ferlio_mail, which is named after the log
        // file and stands beside it. That lets two packages share the name BugReport.zip, the name
        // the recipient sees.
        EXPECT_EQ(fs::path(attached.back()).parent_path().parent_path(),
                  fs::path(folder + "/log/Ferlio_mail"));
        EXPECT_FALSE(fs::exists(env.Files.Zip)) << "the temporary package is gone";
    }
    EXPECT_NE(attached[0], attached[1]) << "a second report never replaces the first one's package";
    // Both archives are tested after the second send, so this also shows that the first one was
    // left whole.
    for (const std::string &zip : attached) {
        const std::string listing = CommandOutput("unzip -t '" + zip + "' 2>&1");
        EXPECT_NE(listing.find("testing: Ferlio_crash.txt"), std::string::npos) << listing;
        EXPECT_NE(listing.find("testing: Screenshot.png"), std::string::npos) << listing;
    }
    ClearReportVariables();
}

TEST(MailPackages, ALaterStartRemovesThoseOlderThanAWeekAndNeverKeepsMoreThanTen)
{
    QTemporaryDir dir;
    const fs::path folder = MailPackageFolder(dir.filePath("Ferlio.elf").toStdString());
    EXPECT_EQ(folder, fs::path(dir.filePath("Ferlio_mail").toStdString()));
    const auto now = fs::file_time_type::clock::now();
    // Twelve folders meet both rules in turn. "old" is 8 days old and goes for its age; of the
    // eleven left, "n0" is younger than a week but is the oldest, so the limit of ten removes it.
    const struct {
        const char *name;
        std::chrono::hours age;
        bool kept;
    } cases[] = {
        {"old", std::chrono::hours(24 * 8), false}, // gone for its age
        {"n0", std::chrono::hours(24 * 6), false},  // the eleventh newest
        {"n1", std::chrono::hours(9), true},        {"n2", std::chrono::hours(8), true},
        {"n3", std::chrono::hours(7), true},        {"n4", std::chrono::hours(6), true},
        {"n5", std::chrono::hours(5), true},        {"n6", std::chrono::hours(4), true},
        {"n7", std::chrono::hours(3), true},        {"n8", std::chrono::hours(2), true},
        {"n9", std::chrono::hours(1), true},        {"today", std::chrono::hours(0), true},
    };
    for (const auto &c : cases) {
        fs::create_directories(folder / c.name);
        writeFile((folder / c.name / "BugReport.zip").string(), "z");
        // Set after the package is written, because creating a file in a folder renews that
        // folder's time.
        fs::last_write_time(folder / c.name, now - c.age);
    }
    PruneMailPackages(folder.string());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(folder / c.name / "BugReport.zip"), c.kept);
    }
}

// A subject or text beyond ASCII reaches the reader as written: encoded words and a UTF-8 text part.
TEST(SmtpMessage, ASubjectAndTextBeyondAsciiArriveAsWritten)
{
    const std::string subject =
        "Ferlio 1.2.3.0 crash report / \xe5\xb4\xa9\xe6\xba\x83\xe6\x8a\xa5\xe5\x91\x8a / "
        "\xe5\xb4\xa9\xe6\xbd\xb0\xe5\xa0\xb1\xe5\x91\x8a: Access violation.";
    const std::string body = "\xe5\xb7\xb2\xe9\x99\x84\xe4\xb8\x8a\r\nattached";
    QTemporaryDir dir;
    const std::string file = dir.filePath("mail.eml").toStdString();
    writeFile(file, SmtpMessageText("Sat, 1 Jan 2000 00:00:00 +0000", "\"A\" <a@x.test>", subject, "b@y.test",
                                    body, {}, "42"));
    // Python's own mail parser reads the message back, so the encoding is judged by an independent
    // reader and not by the code that produced it. It prints the decoded subject, a bar and the
    // text of the first part.
    const std::string read = CommandOutput(
        "/usr/bin/python3 -c \"import email,email.policy,sys;"
        "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=email.policy.default);"
        "sys.stdout.buffer.write((m['subject']+'|'+next(m.iter_parts()).get_content()).encode())\" '" +
        file + "'");
    // The parser gives line breaks as a single \n, so the \r\n in the text is expected in that
    // form.
    EXPECT_EQ(read, subject + "|" + "\xe5\xb7\xb2\xe9\x99\x84\xe4\xb8\x8a\nattached");
    EXPECT_EQ(SmtpMessageText("d", "f", "plain", "b@y.test", "ascii", {}, "1").find("charset"),
              std::string::npos)
        << "an ASCII mail keeps its plain text part";
}

} // namespace
} // namespace crashtrap
