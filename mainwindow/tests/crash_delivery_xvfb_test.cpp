// A crash of the real Ferlio under the test run's X server, built (its options block rewritten by the
// build's tool) for each kind of destination: the desktop's mail program (a stand-in xdg-email on
// PATH), SMTP with a login to a local server, an HTTP upload to a local site, and a tracker project
// filed with a login on a local imitation of Mantis. Each receives the
// report and the screenshot; with the mail server down the user is told and can save the report.
// FERLIO_TEST_SHOTS=<folder> keeps pictures of the screens on the way.

#include "crashreport/core/message_table.h"
#include "crashreport/report/log_file.h"
#include "crashreport/tests/fake_web_site.h"
#include "crashreport/tests/mantis_site.h"
#include "crashreport/tests/script_server.h"
#include "foundation/shared_routines.h"
#include "mainwindow/tests/program_environment.h"
#include "mainwindow/tests/test_files.h"
#include "platform/system/version_stamp.h"
#include "recording/tests/recording_test_files.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <chrono>
#include <functional>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;
namespace fs = std::filesystem;

bool holds(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A copy of the built program in root/app/ whose block the build's tool rewrote with `options`.
class CrashedProgram {
public:
    // `prepare` may add files to the copy before it starts.
    explicit CrashedProgram(const std::string &options, const QProcessEnvironment &extra = {},
                            const std::function<void(const std::string &app)> &prepare = {})
    {
        EXPECT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app", app));
        fs::remove(app + "Ferlio.elf");
        fs::create_directories(root + "home");
        putFile(app + "User.ini", "[Language]\r\nCurLng=eng\r\n[Options]\r\nAutoUpdate=0\r\n");
        QProcessEnvironment env = programEnvironment(root);
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        const std::string block = root + "block";
        QProcess tool;
        tool.setProcessEnvironment(env); // passwords come from the build's environment
        tool.start("/bin/sh", {"-c", QString::fromStdString(
                                         FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                                           "/mainwindow/crash_report_options.txt " +
                                         block + " " + options + " && objcopy --update-section ctdata=" +
                                         block + " " + quoted(app + "Ferlio"))});
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        if (prepare)
            prepare(app);
        env.insert("LD_PRELOAD", FERLIO_BINARY_DIR "/crashreport/libcrashtrap_inject.so");
        ferlio.setProcessEnvironment(env);
        ferlio.setProcessChannelMode(QProcess::ForwardedChannels);
        ferlio.start(QString::fromStdString(app + "Ferlio"), {});
        EXPECT_TRUE(ferlio.waitForStarted(10000));
    }
    ~CrashedProgram()
    {
        if (ferlio.state() != QProcess::NotRunning) {
            ferlio.kill();
            ferlio.waitForFinished(30000);
        }
    }
    // Waits until the program and its helper have ended.
    void waitForEnd()
    {
        EXPECT_TRUE(ferlio.waitForFinished(120000));
        EXPECT_EQ(ferlio.exitCode(), SIGSEGV);
    }
    std::vector<std::string> reports() const
    {
        std::vector<std::string> out;
        if (fs::exists(app + "Ferlio.elf")) {
            const crashtrap::TLogFile log(app + "Ferlio.elf", true);
            for (int i = 0; i < log.Count(); ++i)
                out.push_back(log.Report(i));
        }
        return out;
    }

    const QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const std::string app = root + "app/";
    QProcess ferlio;
};

// The entries of a zip file, as unzip lists them.
std::string zipListing(const std::string &zip)
{
    return runCommand("unzip -l " + quoted(zip)).output;
}

// The first visible window whose name matches `pattern` (xdotool's regular expression); "" when none.
std::string windowNamed(const std::string &pattern)
{
    const std::string found = runCommand("xdotool search --onlyvisible --name " + quoted(pattern)).output;
    return !found.empty() && std::isdigit(static_cast<unsigned char>(found[0]))
               ? found.substr(0, found.find('\n'))
               : std::string();
}

void keepShot(const std::string &name)
{
    if (const char *folder = std::getenv("FERLIO_TEST_SHOTS"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(folder) + "/" +
                                                             QString::fromStdString(name));
}

// A package of an earlier report that the mail program had more than a week to read.
const std::string earlierPackage = "Ferlio_mail/20000101000000";
void earlier(const std::string &app)
{
    const fs::path folder = app + earlierPackage;
    fs::create_directories(folder);
    putFile((folder / "BugReport.zip").string(), "earlier");
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
}

TEST(CrashDeliveryXvfbTest, TheDesktopMailProgramGetsAPackageThatOutlivesTheHelper)
{
    QTemporaryDir bin;
    const std::string record = bin.filePath("mail").toStdString();
    // The stand-in returns at once, as xdg-email does once the mail program runs on its own.
    putFile(bin.filePath("xdg-email").toStdString(),
            "#!/bin/sh\ncat /proc/$PPID/comm > \"$MAIL_RECORD.parent\"\n"
            "printf '%s\\0' \"$@\" > \"$MAIL_RECORD.tmp\" && mv \"$MAIL_RECORD.tmp\" \"$MAIL_RECORD\"\n",
            0755);
    QProcessEnvironment extra;
    extra.insert("PATH", bin.path() + ":" + qEnvironmentVariable("PATH"));
    extra.insert("MAIL_RECORD", QString::fromStdString(record));
    CrashedProgram run("DialogType=0 ReportTo=mailto:crash@example.test", extra, earlier);
    run.waitForEnd();
    EXPECT_FALSE(fs::exists(run.app + earlierPackage));

    std::vector<std::string> argv;
    const std::string recorded = fileText(record);
    for (std::size_t start = 0; start < recorded.size();) {
        const auto end = recorded.find('\0', start);
        argv.push_back(recorded.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_GE(argv.size(), 7u) << recorded;
    EXPECT_EQ(fileText(record + ".parent"), "Ferlio\n") << "the helper runs as the program, not as \"exe\"";
    const std::string version = platform::programVersion();
    EXPECT_EQ(argv[1], "--subject");
    EXPECT_TRUE(argv[2].starts_with("Ferlio " + version + " crash report / ")) << argv[2];
    EXPECT_TRUE(holds(argv[2], "Access violation")) << argv[2];
    EXPECT_TRUE(holds(argv[4], "Access violation")) << argv[4];
    EXPECT_EQ(argv.back(), "crash@example.test");
    const auto attach = std::find(argv.begin(), argv.end(), "--attach");
    ASSERT_NE(attach, argv.end());
    const std::string zip = *(attach + 1);
    // The program and its helper are gone; the mail program still finds the package.
    ASSERT_TRUE(fs::exists(zip)) << zip;
    EXPECT_TRUE(zip.starts_with(run.app + "Ferlio_mail/")) << zip;
    const std::string listing = zipListing(zip);
    EXPECT_TRUE(holds(listing, "Screenshot.png")) << listing;
    EXPECT_TRUE(holds(listing, "BugReport.txt")) << listing;
    EXPECT_EQ(run.reports().size(), 1u);
}

TEST(CrashDeliveryXvfbTest, ABuildWithAnSmtpLoginMailsTheReportAndTheScreenshot)
{
    crashtrap::test::ScriptServer smtp({"mailer", "s3cret"});
    ASSERT_NE(smtp.port(), 0);
    QProcessEnvironment extra;
    extra.insert("CRASH_TEST_SMTP_PASSWORD", "s3cret");
    CrashedProgram run(
        "DialogType=0 EmailSendMode=2 SmtpHost=127.0.0.1 SmtpPort=" + std::to_string(smtp.port()) +
            " SmtpUser=mailer SmtpPassword=env:CRASH_TEST_SMTP_PASSWORD"
            " ReportTo=mailto:crash@example.test",
        extra);
    run.waitForEnd();
    ASSERT_EQ(smtp.count(), 1);
    const std::string message = smtp.message(1);
    EXPECT_TRUE(holds(message, "filename=\"BugReport.zip\"")) << message.substr(0, 2000);
    EXPECT_TRUE(holds(message, "Subject: =?UTF-8?B?")) << "the subject in three languages, encoded";
    const std::string zip = run.root + "received.zip";
    const std::string saved = runCommand("/usr/bin/python3 -c \"import email,sys;"
                                         "m=email.message_from_binary_file(open(sys.argv[1],'rb'));"
                                         "[open(sys.argv[2],'wb').write(p.get_payload(decode=True)) for p in "
                                         "m.walk() if p.get_filename()=='BugReport.zip']\" " +
                                         quoted(smtp.folder() + "/1.eml") + " " + quoted(zip))
                                  .output;
    const std::string listing = zipListing(zip);
    EXPECT_TRUE(holds(listing, "Screenshot.png")) << listing << saved;
    EXPECT_TRUE(holds(listing, "BugReport.txt")) << listing;
}

TEST(CrashDeliveryXvfbTest, AnHttpUploadReceivesTheReportAndTheScreenshot)
{
    crashtrap::test::FakeWebSite site;
    site.on("/ferlio/upload",
            [](const crashtrap::test::WebRequest &) { return crashtrap::test::WebReply::Page("ok"); });
    CrashedProgram run("DialogType=0 ReportTo=" + site.url("/ferlio/upload"), {}, earlier);
    run.waitForEnd();
    // Nothing went to a mail program this time: the program's start removed the old package.
    EXPECT_FALSE(fs::exists(run.app + earlierPackage));
    ASSERT_EQ(site.requests().size(), 1u);
    const auto parts = site.requests()[0].parts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "el_upload_file_0");
    EXPECT_EQ(parts[0].fileName, "BugReport.zip");
    const std::string zip = run.root + "uploaded.zip";
    putFile(zip, parts[0].content);
    const std::string listing = zipListing(zip);
    EXPECT_TRUE(holds(listing, "Screenshot.png")) << listing;
    EXPECT_TRUE(holds(listing, "BugReport.txt")) << listing;
}

TEST(CrashDeliveryXvfbTest, ABuildWithATrackerProjectAndLoginFilesTheReport)
{
    crashtrap::test::MantisSite mantis;
    QProcessEnvironment extra;
    extra.insert("CRASH_TEST_TRACKER_PASSWORD", "pw-right");
    CrashedProgram run("DialogType=0 WebSendMode=6 TrackerProject=Ferlio TrackerCategory=Crashes"
                       " TrackerUser=reporter TrackerPassword=env:CRASH_TEST_TRACKER_PASSWORD ReportTo=" +
                           mantis.site.url("/mantis/"),
                       extra);
    run.waitForEnd();
    ASSERT_EQ(mantis.attachmentName, "BugReport.zip");
    const std::string zip = run.root + "filed.zip";
    putFile(zip, mantis.attachment);
    const std::string listing = zipListing(zip);
    EXPECT_TRUE(holds(listing, "Screenshot.png")) << listing;
    EXPECT_TRUE(holds(listing, "BugReport.txt")) << listing;
}

// A port nothing listens on: the mail server is down.
std::uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(CrashDeliveryXvfbTest, WithTheMailServerDownTheUserIsToldAndCanSaveTheReport)
{
    // As shipped (the detailed dialog), telling the result too.
    CrashedProgram run("SendOptions=0x53 EmailSendMode=2 SmtpHost=127.0.0.1 SmtpPort=" +
                       std::to_string(closedPort()) + " ReportTo=mailto:crash@example.test");
    const auto answer = [&](const std::string &pattern, const std::string &shot, const std::string &keys) {
        std::string window;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(window = windowNamed(pattern)).empty(); }, 120000))
            << "no window " << pattern;
        if (window.empty())
            return;
        if (!shot.empty())
            keepShot(shot);
        runCommand("xdotool windowfocus --sync " + window + " key " + keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(pattern) != window; }, 60000)) << pattern;
    };
    const std::string caption(crashtrap::DefaultMessageText(3));
    answer("^" + caption + "$", "crashsend-dialog.png", "Return"); // send, as checked
    answer("^Error\\.$", "crashsend-error-box.png", "Return");
    answer("^Information\\.$", "crashsend-result-box.png", "Return");
    // The report offered as without a place to send to: saved to the chooser's proposed file.
    std::string offer;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(offer = windowNamed("^" + caption + "$")).empty(); }, 60000));
    keepShot("crashsend-offer.png");
    runCommand("xdotool windowfocus --sync " + offer + " key alt+s");
    answer("^Save the Error Report$", "crashsend-save.png", "Return");
    const std::string saved = run.root + "home/ErrorReport.txt";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(saved); }, 60000));
    runCommand("xdotool windowfocus --sync " + offer + " key Escape");
    run.waitForEnd();
    const std::vector<std::string> reports = run.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(holds(fileText(saved), "Access violation")) << fileText(saved);
}

} // namespace
} // namespace ferlio
