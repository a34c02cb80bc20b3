// The update site the tool builds, served by a local HTTP server and by a local FTP server, passes
// full update checks of the real update job: new packages are installed, and a second check finds
// everything current.

#include "foundation/app_paths.h"
#include "foundation/threads_manager.h"
#include "platform/ini/ini_file.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/http_test_server.h"
#include "tests/support/stamped_program.h"
#include "update/download/tests/download_test_support.h"
#include "update/update_servers.h"
#include "update/update_signature.h"
#include "update/update_thread.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace ferlio;
using ferlio::test::FtpTestServer;
using ferlio::test::HttpTestServer;

// One call of the update callback. The record is copied, so it can be read after the callback has
// returned.
struct ReportSeen {
    int id;
    TUpdateFileRec rec;
    int status;
};

// Keeps two sides apart: the build folder, from which the site tool makes a site, and the user's
// side under path(), where the update job installs. A test builds a site, names its server and
// runs a job, then looks at the reports and at the installed files. The key made in SetUp ties the
// sides together, as the tool signs with its file and the job gets its public half.
class UpdateSiteTest : public ferlio::test::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        ASSERT_TRUE(build.isValid());
        SetCurLanguage("eng");
        // A small build folder in the shape of the real one.
        const std::string app = build.path().toStdString() + "/app/";
        write(app + "Ferlio", program);
        // The program must be executable in the build, because the HTTP test checks that the
        // downloaded copy is executable too.
        std::filesystem::permissions(app + "Ferlio", std::filesystem::perms::owner_all);
        write(app + "Ferlio.ini", "[Options]\r\n");
        write(app + "Language/eng.ini", "[Info]\r\nLanguage=English\r\n");
        write(app + "Script/fesf4.dat", "page");
        write(app + "Skins/default/skin.ini", "[MainForm]\r\n");
        write(app + "Sound/eng/0.wav", "RIFF zero");
        write(app + "Sound/chs/0.wav", "RIFF ling");
        write(app + "Data/eng/data.dat", "channels 1");
        write(app + "Data/eng/treesys.dat", "1/-1/1/By Genre=treegenre.dat\r\n");
        // This file is in the build only to show that it is left out of the site.
        write(app + "Data/eng/datauser.dat", "the developer's own channels");
        write(app + "Data/chs/data.dat", "channels 2");
        // The key has to exist before the first makeSite, which hands its file to the site tool.
        publicKey = makeKey();
        // makeKey records a failed tool without stopping, so this assertion ends the setup when no
        // proper key came back.
        ASSERT_EQ(publicKey.size(), 44u);
        manager = std::make_unique<TThreadsManager>();
        InstallUpdateJobFactory(*manager);
        manager->SetCallback(&UpdateSiteTest::onReport, this);
    }

    void TearDown() override
    {
        // The manager goes first, while the reports that its callback writes to still exist. The
        // server list lives outside the fixture, so it is emptied to keep this test's servers out
        // of the next one.
        manager.reset();
        SetUpdateServersForTesting({});
    }

    // The callback is a static function, so the fixture comes back through the user pointer given
    // to SetCallback.
    static void onReport(void *user, TJobThread *, std::uint8_t id, TUpdateFileRec &rec, std::uint8_t status)
    {
        static_cast<UpdateSiteTest *>(user)->reports.push_back({id, rec, status});
    }

    // The tools run on the system's Python, which has PyNaCl.
    std::string makeKey()
    {
        QProcess tool;
        tool.start(kPython, {UPDATE_KEY_TOOL, keyFile()});
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        // The tool prints the public key on its standard output; trimming removes the line end,
        // which is not part of the key.
        return tool.readAllStandardOutput().trimmed().toStdString();
    }

    QString keyFile() const { return build.filePath("update.key"); }

    // Every call writes to the same site folder, so a second call with a higher version plays the
    // part of a newly published update.
    std::string makeSite(const std::string &version, const std::string &languages = "eng,chs")
    {
        QProcess tool;
        tool.start(kPython, {UPDATE_SITE_TOOL, build.path(), QString::fromStdString(version), site(), "--key",
                             keyFile(), "--languages", QString::fromStdString(languages)});
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        // The message after the exit code check is evaluated only when that check fails, so after
        // a success the tool's whole error output is still unread here.
        return tool.readAllStandardError().toStdString();
    }

    QString site() const { return build.filePath("site"); }

    // Every file of the site at its path, and each language folder's description at "/<code>/"; the
    // job's only update server.
    void serve(HttpTestServer &http)
    {
        QDirIterator it(site(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const std::string path = "/" + QDir(site()).relativeFilePath(file).toStdString();
            http.on(path, HttpTestServer::file(read(file.toStdString()), "application/octet-stream"));
            // The name index.htm has 9 characters, so "/eng/index.htm" with its 14 is cut to
            // "/eng/". Neither index.html nor the .sig files end this way, so they are served only
            // at their own paths.
            if (path.ends_with("/index.htm"))
                http.on(path.substr(0, path.size() - 9),
                        HttpTestServer::file(read(file.toStdString()), "text/plain"));
        }
        // The file contents were read into the server above. A site that is rebuilt later must be
        // served again before a job can see it.
        SetUpdateServersForTesting({EncipherServerBase(http.url("/"))}, publicKey);
    }

    // Builds the English site of version, serves it over HTTP and runs the channel-data job on it.
    void updateDataFromSite(const std::string &version)
    {
        makeSite(version, "eng");
        // The server lives only in this function, which is enough because run() waits for the job
        // to end. Each call names its new server to the job through serve().
        HttpTestServer http;
        serve(http);
        run(kChannelDataJob);
    }

    // Starts a job and handles the application's events on the test's own thread until no job is
    // left, for at most 60 seconds.
    void run(std::uint8_t jobId, bool force = false)
    {
        // Reports of an earlier run would otherwise answer for this one, as status() takes the
        // first match.
        reports.clear();
        ASSERT_TRUE(manager->StartUpdate(jobId, force));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!manager->Jobs().empty() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The loop also ends at its deadline, so this tells a finished job from one that hangs.
        ASSERT_TRUE(manager->Jobs().empty());
        // Handles events that were still queued when the last job left the list.
        QCoreApplication::processEvents();
    }

    // Gives the status of the first report with this id in the latest run, or -1 when there was
    // none. A real status is an unsigned byte from 0 to 255, so -1 can't be mistaken for one.
    int status(int reportId) const
    {
        for (const ReportSeen &seen : reports)
            if (seen.id == reportId)
                return seen.status;
        return -1;
    }

    // Reads the version recorded in the user's settings; the tests take an empty answer to mean
    // that none is recorded.
    std::string installed(const std::string &key) const
    {
        return platform::IniFile(GetUserIniFile()).readString("Update", key);
    }

    static constexpr const char *kPython = "/usr/bin/python3";
    // The stamped version must appear again as ProgramVersion in the site's description.
    const std::string program = ferlio::test::StampedProgram("3.2.1.0");
    QTemporaryDir build;
    std::string publicKey;
    std::vector<ReportSeen> reports;
    std::unique_ptr<TThreadsManager> manager;
};

TEST_F(UpdateSiteTest, AFullCheckOverHttpInstallsTheSiteThenFindsItCurrent)
{
    makeSite("2026.12.13.1");
    HttpTestServer http;
    serve(http);

    run(1);
    // In these tests status 1 goes with a package that was installed and status 2 with one that
    // was already current.
    EXPECT_EQ(status(2), 1);
    EXPECT_EQ(status(4), 1);
    EXPECT_EQ(status(7), -1); // no bulletin offered
    EXPECT_EQ(read(path("Data/eng/data.dat")), "channels 1");
    EXPECT_EQ(read(path("Data/eng/treesys.dat")), "1/-1/1/By Genre=treegenre.dat\r\n");
    EXPECT_FALSE(exists(path("Data/eng/datauser.dat"))); // the builder's own files stay home
    // The site offers both languages, but the current one is English, so the Chinese channel data
    // must not arrive.
    EXPECT_FALSE(exists(path("Data/chs")));
    EXPECT_EQ(read(path("temp/bin/Ferlio")), program);
    EXPECT_NE(std::filesystem::status(path("temp/bin/Ferlio")).permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    // Position 0 means that the list begins with the program's name; finding it further on would
    // fail.
    EXPECT_EQ(read(path("temp/bin/bin.txt")).find("Ferlio"), 0u);
    EXPECT_NE(read(path("temp/bin/dll.txt")).find("Language\\eng.ini"), std::string::npos)
        << read(path("temp/bin/dll.txt"));
    EXPECT_EQ(installed("data_eng"), "2026.12.13.1");
    // The program's version is recorded by the upgrade, once its files are in place.
    EXPECT_EQ(installed("bin"), "");
    EXPECT_EQ(platform::IniFile(path("temp/bin/Update.ini")).readString("Update", "bin"), "2026.12.13.1");

    // Sounds don't follow the current language: the files of both languages are expected.
    run(6, true);
    EXPECT_EQ(status(6), 1);
    EXPECT_EQ(read(path("Sound/eng/0.wav")), "RIFF zero");
    EXPECT_EQ(read(path("Sound/chs/0.wav")), "RIFF ling");

    // Neither the site nor the server has changed since the first run, so only the versions kept
    // on the user's side can make this check find nothing new.
    run(1);
    EXPECT_EQ(status(2), 2);
    EXPECT_EQ(status(4), 2);
}

TEST_F(UpdateSiteTest, AnFtpServerHostingTheFolderServesANewVersionOfTheData)
{
    makeSite("2026.12.13.1");
    // This server works on the site folder itself, so the rebuilt site below is visible without a
    // new server or a new address.
    FtpTestServer ftp(site().toStdString());
    ASSERT_TRUE(ftp.started());
    SetUpdateServersForTesting({EncipherServerBase(ftp.url("/"))}, publicKey);

    run(2);
    ASSERT_EQ(status(2), 1);
    EXPECT_EQ(read(path("Data/eng/data.dat")), "channels 1");

    run(2);
    EXPECT_EQ(status(2), 2);

    // The change is made in the build folder, not in the site, so it reaches the user only through
    // a new build and a newer version.
    write(build.path().toStdString() + "/app/Data/eng/data.dat", "channels 1 and 2");
    makeSite("2026.12.14.1");
    run(2);
    EXPECT_EQ(status(2), 1);
    EXPECT_EQ(read(path("Data/eng/data.dat")), "channels 1 and 2");
    EXPECT_EQ(installed("data_eng"), "2026.12.14.1");
}

// The user's Favourites and Recently Played survive a genuine channel-data update that brings a new
// system group; the site never ships the builder's own groups or record.
TEST_F(UpdateSiteTest, AGenuineDataUpdateKeepsTheUsersFavouritesAndRecentlyPlayed)
{
    // Paths that begin with app belong to the builder, and those from path() belong to the user.
    // Both sides have files of the same names here.
    const std::string app = build.path().toStdString() + "/app/";
    const std::string tree = "1/-1/1/By Genre=treegenre.dat\r\n9/-1/-99/Favorites=treefavorites.dat\r\n"
                             "9/-1/-97/Recently Played=treerecent.dat\r\n";
    write(app + "Data/eng/treesys.dat", tree);
    write(app + "Data/eng/treegenre.dat", "1/-1/1/By Genre\r\n\t0/-1/1/One\r\n");
    write(app + "Data/eng/treefavorites.dat", "9/-1/-99/Favorites\r\n\t0/-1/1/The builder's favourite\r\n");
    write(app + "Data/eng/treerecent.dat", "9/-1/-97/Recently Played\r\n\t0/-1/1/One\r\n");
    write(app + "Data/eng/treeshipped.dat", "the builder's record\r\n");
    write(app + "Data/eng/tree.dat", "the builder's old tree\r\n");
    updateDataFromSite("2026.12.13.1");
    ASSERT_EQ(status(2), 1);
    // The first three were written to the build just above and datauser.dat in SetUp, so their
    // absence shows that the site left them out.
    for (const char *file : {"treefavorites.dat", "treerecent.dat", "tree.dat", "datauser.dat"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(exists(path(std::string("Data/eng/") + file)));
    }
    // Only the builder's text is ruled out: the file may be missing, or hold something the
    // installation wrote.
    EXPECT_NE(read(path("Data/eng/treeshipped.dat")), "the builder's record\r\n");

    // The user fills the groups; the next version brings a group by country.
    const std::string favourites = "9/-1/-99/Favorites\r\n\t0/-1/1/One\r\n\t0/-1/7/Seven\r\n";
    const std::string recent = "9/-1/-97/Recently Played\r\n\t0/-1/7/Seven\r\n";
    write(path("Data/eng/treefavorites.dat"), favourites);
    write(path("Data/eng/treerecent.dat"), recent);
    write(app + "Data/eng/treesys.dat", tree + "1/-1/2/By Country=treecountry.dat\r\n");
    write(app + "Data/eng/treecountry.dat", "1/-1/2/By Country\r\n\t0/-1/1/One\r\n");
    updateDataFromSite("2026.12.14.1");
    ASSERT_EQ(status(2), 1);
    EXPECT_EQ(installed("data_eng"), "2026.12.14.1");
    // The user's two files must stay the same to the byte, while the system tree beside them is
    // replaced and gains the new group.
    EXPECT_EQ(read(path("Data/eng/treefavorites.dat")), favourites);
    EXPECT_EQ(read(path("Data/eng/treerecent.dat")), recent);
    EXPECT_EQ(read(path("Data/eng/treesys.dat")), tree + "1/-1/2/By Country=treecountry.dat\r\n");
    EXPECT_EQ(read(path("Data/eng/treecountry.dat")), "1/-1/2/By Country\r\n\t0/-1/1/One\r\n");
}

TEST_F(UpdateSiteTest, TheDescriptionNamesEveryPackageWithItsChecksum)
{
    // Only Chinese is requested, although the current language is English: the tool goes by its
    // argument, and the last check of this test expects no English folder.
    makeSite("7", "chs");
    const platform::IniFile description(site().toStdString() + "/chs/index.htm");
    for (const char *section : {"Data", "dll", "bin", "res", "sound"}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(description.readString(section, "Ver"), "7");
        const std::string url = description.readString(section, "Url");
        ASSERT_FALSE(url.empty());
        const std::string md5 = description.readString(section, "MD5");
        EXPECT_EQ(md5.size(), 32u);
        // The checksum must be 32 hexadecimal digits in upper case; a single small letter fails.
        EXPECT_EQ(md5.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // The address in the description is relative to the language folder.
        const std::string package = site().toStdString() + "/chs/" + url;
        ASSERT_TRUE(exists(package));
        EXPECT_EQ(description.readString(section, "SHA256"), FileSha256(package));
        EXPECT_EQ(description.readString(section, "Size"), std::to_string(read(package).size()));
    }
    EXPECT_EQ(description.readString("bin", "ProgramVersion"), "3.2.1.0");
    // Each description verifies under the public key the key tool printed, and only its own.
    for (const char *index : {"/chs/index.htm", "/chs/index.html"}) {
        SCOPED_TRACE(index);
        const std::string text = read(site().toStdString() + index);
        const std::string signature = read(site().toStdString() + index + ".sig");
        std::string why;
        EXPECT_TRUE(VerifyUpdateSignature(text, signature, publicKey, why)) << why;
        // One added space is enough to make the signature invalid.
        EXPECT_FALSE(VerifyUpdateSignature(text + " ", signature, publicKey, why));
    }
    struct stat st {};
    ASSERT_EQ(::stat(keyFile().toStdString().c_str(), &st), 0);
    // The mask removes the file type from the mode, leaving the permissions: the private key may
    // be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(description.sectionExists("set"));
    EXPECT_TRUE(description.sectionExists("Info"));
    // With -1 as the default, a missing count can't pass for a count of zero.
    EXPECT_EQ(description.readInteger("ad", "count", -1), 0);
    EXPECT_FALSE(exists(site().toStdString() + "/eng"));
}

TEST_F(UpdateSiteTest, ABuildWithoutTheLanguagesDataStopsAndKeepsTheOldSite)
{
    makeSite("1", "eng");
    // The tool is started directly because makeSite expects it to succeed. The build has no
    // Data/cht folder, so this run has to fail.
    QProcess tool;
    tool.start(kPython,
               {UPDATE_SITE_TOOL, build.path(), "2", site(), "--key", keyFile(), "--languages", "cht"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_NE(tool.exitCode(), 0);
    EXPECT_TRUE(tool.readAllStandardError().contains("no channel data for cht"));
    // The version is still that of the first build, so the failed run has not replaced the site
    // that was there.
    EXPECT_EQ(platform::IniFile(site().toStdString() + "/eng/index.htm").readString("Data", "Ver"), "1");
}

} // namespace
