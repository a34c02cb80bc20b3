/*
 * Runs whole update jobs against loopback HTTP and FTP servers and checks the reports, files and
 * version records they leave. A test serves a signed description and its packages, starts a job
 * through the fixture and waits until the job list is empty; by then the callback has gathered the
 * reports. Job 2 handles the data, 4 the program with its libraries, 9 the notices, and 1 all of
 * these. Servers, key and site locations are global, so the fixture sets them for each test. The
 * last tests cover the server list and key that come from the environment or the build.
 */
#include "update/update_thread.h"

#include "foundation/app_paths.h"
#include "foundation/machine_id.h"
#include "foundation/threads_manager.h"
#include "platform/ini/ini_file.h"
#include "platform/system/version_stamp.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/signed_update_site.h"
#include "tests/support/stamped_program.h"
#include "update/download/tests/download_test_support.h"
#include "update/site_locations.h"
#include "update/tests/zip_fixture.h"
#include "update/update_md5.h"
#include "update/update_servers.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

using namespace ferlio;
using ferlio::test::BuildZip;
using ferlio::test::FtpTestServer;
using ferlio::test::HttpTestServer;
using ferlio::test::SignWithTestKey;
using ferlio::test::TestUpdateKey;

// A copy of one report. The numbers are widened to int because gtest prints a std::uint8_t as a
// character. Status 0 is a failure, 1 an update brought in, and 2 the answer when the offer is not
// taken as newer.
struct ReportSeen {
    int id;
    TUpdateFileRec rec;
    int status;
};

// A package section of the update description, naming the package's checksums and size.
std::string section(const std::string &name, const std::string &ver, const std::string &url,
                    const std::string &package)
{
    return ferlio::test::PackageSection(name, ver, url, package);
}

class UpdateThreadTest : public ferlio::test::DownloadTest {
protected:
    // Language, site locations, servers and key are global, so they are in place before a job can
    // start. The only server is the test's own HTTP server, and the callback gets this object as
    // its user pointer.
    void SetUp() override
    {
        DownloadTest::SetUp();
        SetCurLanguage("eng");
        SiteLocations() = {};
        SetUpdateServersForTesting({EncipherServerBase(http.url("/"))}, TestUpdateKey());
        manager = std::make_unique<TThreadsManager>();
        InstallUpdateJobFactory(*manager);
        manager->SetCallback(&UpdateThreadTest::onReport, this);
    }

    void TearDown() override
    {
        // The manager goes before the server list that its jobs were given is replaced.
        manager.reset();
        SetUpdateServersForTesting({});
    }

    // A static function, as the manager takes a plain callback; user is the fixture passed in
    // SetUp. The record is copied, so a test can look at it after the job is gone.
    static void onReport(void *user, TJobThread *, std::uint8_t id, TUpdateFileRec &rec, std::uint8_t status)
    {
        static_cast<UpdateThreadTest *>(user)->reports.push_back({id, rec, status});
    }

    // Starts the job and pumps the main thread until it has ended.
    void run(std::uint8_t jobId, bool force, const std::string &location = {})
    {
        // Each run sees only its own reports. Job 10 takes a location and no force; the others go
        // by number. A failed ASSERT leaves just this helper and not the test, so the tests check
        // the number of reports before they index them.
        reports.clear();
        ASSERT_TRUE(jobId == 10 ? manager->DownloadPackage(location) : manager->StartUpdate(jobId, force));
        waitForJobs();
    }

    void waitForJobs()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return manager->Jobs().empty(); }, 60000));
        // One more pass handles events that were still queued when the last job left the list.
        QCoreApplication::processEvents();
    }

    // The description and its signature.
    void serveDescription(const std::string &text)
    {
        // The description answers at the directory itself, its signature at index.htm.sig inside
        // it. Signing the same text here keeps the two in step when a test serves a new
        // description.
        http.on("/eng/", HttpTestServer::file(text, "text/plain"));
        http.on("/eng/index.htm.sig", HttpTestServer::file(SignWithTestKey(text), "text/plain"));
    }

    // Opens the user's ini file afresh, so it shows what a job has just written; a package never
    // recorded reads as empty text.
    std::string installed(const std::string &key) const
    {
        return platform::IniFile(GetUserIniFile()).readString("Update", key);
    }

    // Paths in the archives are relative to the program directory, so these files land under
    // Data/eng.
    const std::string dataZip =
        BuildZip({{"Data/eng/treesys.dat", "tree"}, {"Data/eng/data.dat", "channels"}});
    const std::string dllZip = BuildZip({{"Language/", ""}, {"Language/eng.ini", "language"}});
    const std::string program = ferlio::test::StampedProgram("4.0.0.0");
    const std::string binZip = BuildZip({{"Ferlio", program}});
    // The [bin] section names the program's version stamp.
    std::string binSection(const std::string &ver, const std::string &zip,
                           const std::string &stamp = "4.0.0.0")
    {
        // Added right after the section's own lines, the stamp line still belongs to [bin].
        return section("bin", ver, "bin.zip", zip) + "ProgramVersion=" + stamp + "\r\n";
    }
    HttpTestServer http;
    std::vector<ReportSeen> reports;
    std::unique_ptr<TThreadsManager> manager;
};

TEST_F(UpdateThreadTest, TakesTheFirstServerWithADescriptionAndInstallsTheDataPackage)
{
    // Four servers are tried in order: loopback port 1, where no answer is expected, a description
    // without [bin], the complete one on FTP, and one that must not be asked at all.
    HttpTestServer noBin, unused;
    noBin.on("/eng/", HttpTestServer::file("[Data]\r\nVer=9\r\n", "text/plain"));
    unused.on("/eng/", HttpTestServer::file("[bin]\r\n", "text/plain"));
    // SearchData has blanks around its value and Source has no value: the first arrives trimmed,
    // the second leaves the earlier "kept" alone.
    const std::string description = "[set]\r\nSearchData= http://search.test/ \r\nSource=\r\n" +
                                    section("Data", "20250101", "pkg/eng.zip", dataZip) + "[bin]\r\n";
    write(path("ftp/eng/index.htm"), description);
    write(path("ftp/eng/index.htm.sig"), SignWithTestKey(description));
    write(path("ftp/eng/pkg/eng.zip"), dataZip);
    FtpTestServer ftp(path("ftp"));
    ASSERT_TRUE(ftp.started());
    SiteLocations().Source = "kept";
    SetUpdateServersForTesting({EncipherServerBase("http://127.0.0.1:1/"), EncipherServerBase(noBin.url("/")),
                                EncipherServerBase(ftp.url("/")), EncipherServerBase(unused.url("/"))},
                               TestUpdateKey());

    run(2, false);

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, 2);
    EXPECT_EQ(reports[0].status, 1);
    EXPECT_EQ(reports[0].rec.Ver, "20250101");
    // The relative package path is resolved against the server that gave the description.
    EXPECT_EQ(reports[0].rec.Url, ftp.url("/eng/pkg/eng.zip"));
    ASSERT_EQ(noBin.requests("/eng/").size(), 1u);
    EXPECT_EQ(noBin.requests("/eng/")[0].query, "s=" + GetMachineId());
    const auto commands = ftp.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "RETR index.htm"), commands.end());
    EXPECT_EQ(unused.requestCount("/eng/"), 0);
    EXPECT_EQ(read(path("Data/eng/data.dat")), "channels");
    EXPECT_EQ(installed("data_eng"), "20250101");
    EXPECT_EQ(SiteLocations().SearchData, "http://search.test/");
    EXPECT_EQ(SiteLocations().Source, "kept");
}

TEST_F(UpdateThreadTest, DataVersionsCompareAsText)
{
    struct Case {
        std::string installed, offered;
        bool force;
        int status;
    };
    // Text is compared character by character: "1.10" and "1.9" first differ at the third, '1'
    // against '9', so the offer counts as older.
    const Case cases[] = {
        {"20250101", "20250101", false, 2}, // equal: not an update
        {"1.9", "1.10", false, 2},          // "1.10" sorts before "1.9"
        {"1.9", "1.10", true, 2},           // forced, still never down
        {"1.9", "1.9", true, 1},            // forced: the same version again
        {"", "1", false, 1},                // nothing installed yet
    };
    http.on("/eng/data.zip", HttpTestServer::file(dataZip, "application/zip"));
    serveDescription(section("Data", "", "data.zip", dataZip) + "[bin]\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.installed + " / " + c.offered);
        // A package left in temp would be installed without a request, and files left in Data
        // would hide whether this round installed any.
        std::filesystem::remove_all(path("temp"));
        std::filesystem::remove_all(path("Data"));
        platform::IniFile(GetUserIniFile()).writeString("Update", "data_eng", c.installed);
        serveDescription(section("Data", c.offered, "data.zip", dataZip) + "[bin]\r\n");
        // Requests add up over the rounds, so only the difference tells whether this one
        // downloaded.
        const int before = http.requestCount("/eng/data.zip");
        run(2, c.force);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, c.status);
        EXPECT_EQ(http.requestCount("/eng/data.zip") > before, c.status == 1);
        EXPECT_EQ(installed("data_eng"), c.status == 1 ? c.offered : c.installed);
        EXPECT_EQ(exists(path("Data/eng/treesys.dat")), c.status == 1);
    }
}

TEST_F(UpdateThreadTest, PackagesAtHandAreInstalledWithoutDownloading)
{
    serveDescription(section("Data", "7", "data.zip", dataZip) + section("dll", "3", "dll.zip", dllZip) +
                     binSection("4", binZip));
    // The server has no handler for the packages, so a download would fail. The copies carry the
    // names the jobs look for; the data package's name includes the language.
    write(path("temp/data_eng.zip"), dataZip);
    write(path("temp/dll.zip"), dllZip);
    write(path("temp/bin.zip"), binZip);

    run(2, false);
    ASSERT_EQ(reports.size(), 1u);
    // The data job reports 2 here although it installed the package and recorded version 7, while
    // the program job below reports 1.
    EXPECT_EQ(reports[0].status, 2);
    EXPECT_EQ(read(path("Data/eng/data.dat")), "channels");
    EXPECT_EQ(installed("data_eng"), "7");

    run(4, false);
    ASSERT_EQ(reports.size(), 1u);
    // One report covers both program packages and carries the version and address of bin.
    EXPECT_EQ(reports[0].id, 4);
    EXPECT_EQ(reports[0].status, 1);
    EXPECT_EQ(reports[0].rec.Ver, "4");
    EXPECT_EQ(reports[0].rec.Url, http.url("/eng/bin.zip"));
    // Program and library files are only staged in temp/bin. Beside them stands one list per
    // package with the paths it brought, written with backslashes and CRLF, folders included.
    EXPECT_EQ(read(path("temp/bin/Language/eng.ini")), "language");
    EXPECT_EQ(read(path("temp/bin/Ferlio")), program);
    EXPECT_EQ(read(path("temp/bin/dll.txt")), "Language\\\r\nLanguage\\eng.ini\r\n");
    EXPECT_EQ(read(path("temp/bin/bin.txt")), "Ferlio\r\n");
    // Recorded by the upgrade once the files are in place, not before.
    EXPECT_EQ(installed("dll"), "");
    EXPECT_EQ(installed("bin"), "");
    EXPECT_EQ(platform::IniFile(path("temp/bin/Update.ini")).readString("Update", "dll"), "3");
    EXPECT_EQ(platform::IniFile(path("temp/bin/Update.ini")).readString("Update", "bin"), "4");

    for (const char *package : {"/eng/data.zip", "/eng/dll.zip", "/eng/bin.zip"})
        EXPECT_EQ(http.requestCount(package), 0) << package;
}

TEST_F(UpdateThreadTest, ABrokenDownloadIsNeverInstalled)
{
    // The server hands out a package that is not the one described.
    http.on("/eng/data.zip",
            HttpTestServer::file(BuildZip({{"Data/eng/data.dat", "evil"}}), "application/zip"));
    // Checksums and size are those of dataZip, while the server sends a well-formed archive with
    // other content. Only the comparison with the description can refuse it.
    serveDescription(section("Data", "8", "data.zip", dataZip) + "[bin]\r\n");
    write(path("Data/eng/data.dat"), "old");

    run(2, false);

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, 0);
    EXPECT_EQ(read(path("Data/eng/data.dat")), "old");
    // The refused file must not stay where a later run looks for packages at hand.
    EXPECT_FALSE(exists(path("temp/data_eng.zip")));
    EXPECT_EQ(installed("data_eng"), "");
}

TEST_F(UpdateThreadTest, AFailedLibraryPackageFailsTheProgramUpdate)
{
    // Only bin.zip is served, so dll.zip cannot be fetched.
    http.on("/eng/bin.zip", HttpTestServer::file(binZip, "application/zip"));
    serveDescription(section("dll", "3", "dll.zip", dllZip) + binSection("4", binZip));

    run(4, false);

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, 4);
    EXPECT_EQ(reports[0].status, 0);
    EXPECT_EQ(installed("dll"), "");
    EXPECT_EQ(installed("bin"), "");
    // The bin package was staged all the same; the single report still says 0, and neither version
    // is recorded as installed.
    EXPECT_EQ(platform::IniFile(path("temp/bin/Update.ini")).readString("Update", "bin"), "4");
}

TEST_F(UpdateThreadTest, AProgramWhoseStampDisagreesWithTheDescriptionIsNotReady)
{
    // The stamp's text in a script is no stamp; a real stamp must be the signed version.
    const std::string script = std::string("#!/bin/sh\n# FERLIO-VERSION-") + "STAMP:4.0.0.0\n";
    // Each description gives the checksums of the archive that is really served, so the download
    // itself is in order and the stamp alone decides.
    const struct {
        const char *name;
        std::string zip;
        std::string stamp; // that the description names
    } cases[] = {
        {"stamp in a script", BuildZip({{"Ferlio", script}}), "4.0.0.0"},
        {"other version", binZip, "4.0.0.1"},
        {"no version named", binZip, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path("temp"));
        http.on("/eng/bin.zip", HttpTestServer::file(c.zip, "application/zip"));
        // An empty stamp leaves out the ProgramVersion line altogether instead of giving it an
        // empty value.
        serveDescription(c.stamp.empty() ? section("bin", "4", "bin.zip", c.zip)
                                         : binSection("4", c.zip, c.stamp));
        run(4, true);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, 0);
        EXPECT_FALSE(exists(path("temp/bin/Ferlio")));
        EXPECT_EQ(installed("bin"), "");
        EXPECT_NE(errorLog().find("version stamp"), std::string::npos);
    }
}

TEST_F(UpdateThreadTest, FullCheckReportsDataProgramBulletinAndInfoBar)
{
    const std::string picture = "PNG picture";
    http.on("/eng/pic3.png", HttpTestServer::file(picture, "image/png"));
    http.on("/eng/pic2.png", HttpTestServer::file(picture, "image/png"));
    // The count says 5 but four entries follow. Entry 1 is a plain link, 2 has a time of 0, 3 has
    // a picture to fetch, and 4 names a picture the server does not have.
    serveDescription("[bin]\r\n[Info]\r\nUrl=news.htm\r\nVer=99999.0.0.0\r\nMode=3\r\nSize=400x300\r\n"
                     "[ad]\r\ncount=5\r\n1=http://site.test/plain\r\n2=pic2.png|0|second\r\n"
                     "3=pic3.png|2024-01-02 10:00|third\r\n4=missing.png|2024-01-02 10:00|fourth\r\n");

    run(1, false);

    // Job 1 reports data, program, bulletin and info bar in this order. The description offers no
    // data and no program version, hence status 2 for both.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].id, 2);
    EXPECT_EQ(reports[0].status, 2);
    EXPECT_EQ(reports[1].id, 4);
    EXPECT_EQ(reports[1].status, 2);
    // The bulletin reuses the fields of the record: Ver holds the Size value and not a version. It
    // is shown because its version, 99999, is above the program's own.
    EXPECT_EQ(reports[2].id, 7);
    EXPECT_EQ(reports[2].rec.Mode, 3);
    EXPECT_EQ(reports[2].rec.Ver, "400x300");
    const std::string id = GetMachineId();
    EXPECT_EQ(reports[2].rec.Url, http.url("/eng/news.htm") + (id.empty() ? "" : "?s=" + id));
    EXPECT_EQ(reports[3].id, 9);
    // Mode holds the count as written, not the number of entries. Url strings the entries
    // together, each as a letter, its text and a tab: U for a link, F for a picture. Entry 4 drops
    // out since its picture could not be had; entry 2 stays although its picture is not fetched.
    EXPECT_EQ(reports[3].rec.Mode, 5);
    EXPECT_EQ(reports[3].rec.Url, "Uhttp://site.test/plain\tFsecond\tFthird\t");
    EXPECT_EQ(http.requestCount("/eng/pic2.png"), 0);
    EXPECT_EQ(read(path("temp/cache/3")), picture);
    EXPECT_FALSE(exists(path("temp/cache/4")));

    // The picture in the cache is current now.
    const int fetched = http.requestCount("/eng/pic3.png");
    // Job 9 covers the bulletin and the info bar, so the info bar is the second report here.
    run(9, false);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].rec.Url, "Uhttp://site.test/plain\tFsecond\tFthird\t");
    EXPECT_EQ(http.requestCount("/eng/pic3.png"), fetched);
}

TEST_F(UpdateThreadTest, AnAdvertisementCountBeyondItsEntriesReadsOnlyTheEntries)
{
    // The count is the largest 32-bit int, so a loop through each number up to it would take over
    // two billion lookups. Entries come out by number, 1 before 3, though the text lists 3 first,
    // and a key written 01 is not entry 1.
    serveDescription("[bin]\r\n[ad]\r\ncount=2147483647\r\n3=http://site.test/c\r\n01=http://site.test/x\r\n"
                     "1=http://site.test/a\r\n");
    run(9, false);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rec.Mode, 2147483647);
    EXPECT_EQ(reports[0].rec.Url, "Uhttp://site.test/a\tUhttp://site.test/c\t");
}

TEST_F(UpdateThreadTest, NoBulletinForAProgramThatIsNewEnough)
{
    // An equal version counts as new enough. With no [ad] section either, job 9 has nothing to
    // report.
    serveDescription("[bin]\r\n[Info]\r\nUrl=news.htm\r\nVer=" + platform::programVersion() + "\r\n");
    run(9, false);
    EXPECT_TRUE(reports.empty());
}

TEST_F(UpdateThreadTest, NoReportWhenNoServerAnswers)
{
    // The second server answers but has no description at that path. Without any description there
    // is no report at all, even when forced, unlike a failed package, which reports 0.
    SetUpdateServersForTesting(
        {EncipherServerBase("http://127.0.0.1:1/"), EncipherServerBase(http.url("/none/"))}, TestUpdateKey());
    run(2, true);
    EXPECT_TRUE(reports.empty());
}

// A site replayed from the past never takes the installation down, forced or not; the version the
// installation shipped with (Ferlio.ini [Update]) is the floor of a fresh one.
TEST_F(UpdateThreadTest, AnOlderVersionIsNeverInstalledOrRecorded)
{
    // userIni is the user's record, ferlioIni the shipped version, and the higher of the two is
    // the floor. In the last case the offer is above the user's record but below the shipped
    // version, so it is refused and the old record stays as it was.
    const struct {
        const char *name;
        std::string userIni, ferlioIni, offered;
        bool force;
        int status;
        std::string recorded;
    } cases[] = {
        {"older, forced", "2026.12.14.1", "", "2026.12.13.1", true, 2, "2026.12.14.1"},
        {"older", "2026.12.14.1", "", "2026.12.13.1", false, 2, "2026.12.14.1"},
        {"same, forced", "2026.12.14.1", "", "2026.12.14.1", true, 1, "2026.12.14.1"},
        {"newer", "2026.12.14.1", "", "2026.12.15.1", false, 1, "2026.12.15.1"},
        {"fresh, below what was shipped", "", "2026.12.14.1", "2026.12.13.1", true, 2, ""},
        {"fresh, above what was shipped", "", "2026.12.14.1", "2026.12.15.1", false, 1, "2026.12.15.1"},
        {"user record below what was shipped", "2026.01.01.1", "2026.12.14.1", "2026.12.13.1", true, 2,
         "2026.01.01.1"},
    };
    http.on("/eng/data.zip", HttpTestServer::file(dataZip, "application/zip"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path("temp"));
        std::filesystem::remove_all(path("Data"));
        // Differs from the text in the package, so the check below tells whether the file was
        // replaced.
        write(path("Data/eng/data.dat"), "installed channels");
        // With no version given the file is written empty, which wipes the record of the round
        // before.
        write(GetUserIniFile(), c.userIni.empty() ? "" : "[Update]\r\ndata_eng=" + c.userIni + "\r\n");
        write(GetIniFile(), c.ferlioIni.empty() ? "" : "[Update]\r\ndata_eng=" + c.ferlioIni + "\r\n");
        serveDescription(section("Data", c.offered, "data.zip", dataZip) + "[bin]\r\n");
        run(2, c.force);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, c.status);
        EXPECT_EQ(read(path("Data/eng/data.dat")), c.status == 1 ? "channels" : "installed channels");
        EXPECT_EQ(installed("data_eng"), c.recorded);
    }
    // Removed so that the shipped versions written here do not act as a floor elsewhere.
    std::filesystem::remove(GetIniFile());
}

// Program packages older than the installed ones are not even unpacked.
TEST_F(UpdateThreadTest, OlderProgramPackagesAreNotUnpacked)
{
    http.on("/eng/dll.zip", HttpTestServer::file(dllZip, "application/zip"));
    http.on("/eng/bin.zip", HttpTestServer::file(binZip, "application/zip"));
    // Both packages are served and the program's stamp fits, so it is the versions alone, 3
    // offered against 4 installed, that keep the requests at zero.
    serveDescription(section("dll", "3", "dll.zip", dllZip) + binSection("3", binZip));
    write(GetUserIniFile(), "[Update]\r\ndll=4\r\nbin=4\r\n");
    run(4, true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, 2);
    EXPECT_FALSE(exists(path("temp/bin")));
    EXPECT_EQ(http.requestCount("/eng/bin.zip") + http.requestCount("/eng/dll.zip"), 0);
    EXPECT_EQ(installed("bin"), "4");
}

// A build that takes unsigned sites says so at every check, and the upgrade learns it.
TEST_F(UpdateThreadTest, AnUnsignedSiteIsLoggedAtEveryCheck)
{
    AllowUnsignedUpdatesForTesting(true);
    // No key is passed, and the description below is served without a signature.
    SetUpdateServersForTesting({EncipherServerBase(http.url("/"))});
    http.on("/eng/", HttpTestServer::file(binSection("4", binZip), "text/plain"));
    http.on("/eng/bin.zip", HttpTestServer::file(binZip, "application/zip"));
    run(4, false);
    // The second check has to log the line again. run() clears the reports, so a single one is
    // left below.
    run(4, false);
    // The switch is global, so it goes off before the first ASSERT that could leave the test
    // early.
    AllowUnsignedUpdatesForTesting(false);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(read(path("temp/bin/Ferlio")), program);
    // The default is true, so a missing entry fails here as well.
    EXPECT_FALSE(platform::IniFile(path("temp/bin/Update.ini")).readBool("Site", "Signed", true));
    const std::string log = errorLog();
    const std::string line = "is not signed: this build takes unsigned updates";
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(UpdateThreadTest, ResourcePackagesReportUnderTheirOwnIds)
{
    const std::string soundZip = BuildZip({{"Sound/1.wav", "tick"}});
    http.on("/eng/sound.zip", HttpTestServer::file(soundZip, "application/zip"));
    serveDescription("[bin]\r\n" + section("sound", "2", "sound.zip", soundZip));

    // Job 6 puts the sound package straight into the program directory and records it at once,
    // where program files are only staged.
    run(6, true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, 6);
    EXPECT_EQ(reports[0].status, 1);
    EXPECT_EQ(read(path("Sound/1.wav")), "tick");
    EXPECT_EQ(installed("sound"), "2");

    run(5, true); // no [res] package offered: nothing to say
    EXPECT_TRUE(reports.empty());
}

TEST_F(UpdateThreadTest, ManualDataPackage)
{
    // A data package is accepted only with a treesys.dat in it; its files then go under Data/eng
    // by their paths in the archive.
    const std::string noTree = BuildZip({{"data.dat", "new"}});
    const std::string withTree = BuildZip({{"treesys.dat", "tree"}, {"sub/data.dat", "new"}});
    write(path("local/notree.zip"), noTree);
    write(path("local/tree.zip"), withTree);
    http.on("/pkg/tree.zip", HttpTestServer::file(withTree, "application/zip"));
    struct Case {
        std::string location;
        int status;
        std::string dataAfter;
    };
    const Case cases[] = {
        {path("local/notree.zip"), 0, "old"},
        {http.url("/pkg/missing.zip"), 0, "old"},
        {path("local/tree.zip"), 1, "new"},
        {http.url("/pkg/tree.zip"), 1, "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        // Put back before each round, since a successful one leaves the new text.
        write(path("Data/eng/sub/data.dat"), "old");
        run(10, true, c.location);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].id, 10);
        EXPECT_EQ(reports[0].status, c.status);
        EXPECT_EQ(read(path("Data/eng/sub/data.dat")), c.dataAfter);
    }
    // A fetched package is kept under the MD5 of its address, which gives a usable file name
    // whatever characters the address holds.
    EXPECT_TRUE(exists(path("temp/" + StrMD5(http.url("/pkg/tree.zip")) + ".zip")));
}

// A journal still standing names files staged in temp/data that the next start puts in place or back;
// a package the user installs meanwhile neither installs nor takes their place.
TEST_F(UpdateThreadTest, AManualPackageLeavesTheStageOfAnInstallAwaitingTheNextStart)
{
    // The same content installs with status 1 in ManualDataPackage, so the standing journal is
    // what makes it fail here.
    write(path("local/tree.zip"), BuildZip({{"treesys.dat", "tree"}, {"sub/data.dat", "new"}}));
    write(path("Data/eng/sub/data.dat"), "old");
    write(path("temp/data/sub/data.dat"), "staged earlier");
    write(path("temp/data.backup.journal"), "standing");
    run(10, true, path("local/tree.zip"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, 0);
    EXPECT_EQ(read(path("Data/eng/sub/data.dat")), "old");
    EXPECT_EQ(read(path("temp/data/sub/data.dat")), "staged earlier");
    EXPECT_FALSE(exists(path("temp/data/treesys.dat")));
    EXPECT_EQ(read(path("temp/data.backup.journal")), "standing");
}

TEST_F(UpdateThreadTest, StopEndsAWaitingDownloadWithAFailedStatus)
{
    http.on("/eng/data.zip", HttpTestServer::stalled(dataZip, 10));
    serveDescription(section("Data", "8", "data.zip", dataZip) + "[bin]\r\n");
    reports.clear();
    ASSERT_TRUE(manager->StartUpdate(2, false));
    // By now the job has read the description and turned to the package, so the stop meets a
    // running download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return http.requests("/eng/data.zip").size() >= 2; }, 30000));
    manager->StopAll();
    waitForJobs();
    // A stopped job still reports, once and with status 0.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, 0);
    EXPECT_EQ(installed("data_eng"), "");
}

TEST_F(UpdateThreadTest, ShutdownCancelsAJobThatIsStillDownloading)
{
    // A description that trickles in, within its bound, for far longer than the shutdown waits.
    http.on("/eng/", HttpTestServer::slow("[bin]\r\n" + std::string(512 * 1024, ';'), 64,
                                          std::chrono::milliseconds(50)));
    // At 64 bytes every 50 ms, the 524288 filler bytes need 8192 steps, about 410 seconds, while
    // the shutdown below allows 20.
    ASSERT_TRUE(manager->StartUpdate(2, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return http.requestCount("/eng/") >= 1; }, 30000));
    manager->Shutdown(20000);
    // No events are pumped in between, so Shutdown itself must have emptied the list.
    EXPECT_TRUE(manager->Jobs().empty());
    EXPECT_EQ(errorLog().find("left behind"), std::string::npos) << errorLog();
}

TEST_F(UpdateThreadTest, OnlyKnownJobsStart)
{
    // An unknown number gives a null job, which run() would catch with its ASSERT.
    EXPECT_EQ(manager->StartUpdate(3, true), nullptr);
    EXPECT_TRUE(IsUpdateJobId(9));
    EXPECT_FALSE(IsUpdateJobId(0));
}

TEST(UpdateServers, LoopbackServersFromTheEnvironmentOnlyWhenEveryOneIsLocal)
{
    // Read before the variable is set, to know what a refused list falls back to.
    const std::vector<std::string> builtIn = UpdateServerBases();
    // The list is split at ';' and stands or falls as a whole: one address outside 127.x.x.x drops
    // the loopback one beside it too. A host name that merely begins with 127 is no address, https
    // is refused even on loopback, and an empty value counts as none.
    const struct {
        const char *value;
        std::vector<std::string> bases;
    } cases[] = {
        {"http://127.0.0.1:8080/", {"http://127.0.0.1:8080/"}},
        {"ftp://127.0.0.2/;http://127.1.2.3/u/", {"ftp://127.0.0.2/", "http://127.1.2.3/u/"}},
        {"http://127.evil.example/", builtIn},
        // The host is what follows the user part, as the transfer reads it.
        {"http://127.0.0.1:1@localhost:8080/", builtIn},
        {"http://127.0.0.1.evil.example/", builtIn},
        {"http://127.0.0.1/;http://10.0.0.1/", builtIn},
        {"https://127.0.0.1/", builtIn},
        {"", builtIn},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        ferlio::testing::ScopedEnv env("FERLIO_LOOPBACK_UPDATE_SERVERS", c.value);
        EXPECT_EQ(UpdateServerBases(), c.bases);
    }
}

TEST(UpdateServers, TheLoopbackKeyStandsOnlyBesideLoopbackServers)
{
    const std::string builtIn = UpdatePublicKey();
    const struct {
        const char *servers;
        bool loopbackKey;
    } cases[] = {{"http://127.0.0.1:8080/", true}, {"http://10.0.0.1/", false}, {"", false}};
    // Set through all three rounds; only the server list changes, and it decides whether this key
    // is used.
    ferlio::testing::ScopedEnv key("FERLIO_LOOPBACK_UPDATE_KEY", TestUpdateKey().c_str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.servers);
        ferlio::testing::ScopedEnv env("FERLIO_LOOPBACK_UPDATE_SERVERS", c.servers);
        EXPECT_EQ(UpdatePublicKey(), c.loopbackKey ? TestUpdateKey() : builtIn);
    }
}

TEST(UpdateServers, BuiltInBasesAreTheBuildSettingDeciphered)
{
    // FERLIO_UPDATE_SERVERS of this build, joined with '|'; empty by default.
    std::vector<std::string> expected;
    const std::string setting = FERLIO_TEST_UPDATE_SERVERS;
    // An empty setting gives no servers instead of one empty name. For "a|b" the pieces start at 0
    // and 2; the last search finds no '|', min turns that into the end of the text, and the loop
    // stops with at = 4.
    for (std::size_t at = 0; !setting.empty() && at <= setting.size();) {
        const std::size_t end = std::min(setting.find('|', at), setting.size());
        expected.push_back(setting.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(UpdateServerBases(), expected);
}

} // namespace
