/*
 * Runs real update jobs against a local HTTP server and checks both what the user would be told
 * and what ends up on disk. A test registers a description, its signature and a package on the
 * server, then starts a job through the threads manager or nUpdateDataClick. The job's
 * notifications travel through the manager's callback into TUpdateResults, which turns them into
 * calls on a recording host. The test compares those calls once waitForJobs has seen the job list
 * run empty. Application path, server list and callback are process-wide, so SetUp points them at
 * the fixture before a job may start.
 */
#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "foundation/threads_manager.h"
#include "mainwindow/thread_notify.h"
#include "mainwindow/upgrade.h"
#include "platform/ini/ini_file.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/http_test_server.h"
#include "tests/support/signed_update_site.h"
#include "tests/support/stamped_program.h"
#include "update/update_md5.h"
#include "update/update_servers.h"
#include "update/update_thread.h"

#include "mainwindow/tests/test_files.h"
#include "mainwindow/tests/zip_maker.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <filesystem>
#include <fstream>
#include <map>
#include <zlib.h>

namespace {

using namespace ferlio;
using namespace ferlio::testing;
using ferlio::test::HttpTestServer;

// Records what the main window is asked to do; the program check is the real one.
class RecordingHost : public TThreadNotifyHost {
public:
    void LoadTree() override { calls.push_back("load tree"); }
    int TreeNodeCount() override { return 10; }
    void ClearUpdateSuffix() override { calls.push_back("clear suffix"); }
    void SaveTree() override {}
    bool TrayIconVisible() override { return true; }
    // A balloon is recorded as its bare text while ShowInfo puts "box " in front, so an expected
    // entry such as "Errors in updating." also proves that the message came as a balloon.
    void ShowTrayBalloon(const std::string &text) override { calls.push_back(text); }
    void ShowInfo(const std::string &text) override { calls.push_back("box " + text); }
    void ShowBulletin(int mode, const std::string &url, const std::string &size) override
    {
        // The query is cut off so that a test can compare the address without knowing the
        // parameters. With no '?' in it, find gives npos and substr keeps the whole address.
        calls.push_back("bulletin " + std::to_string(mode) + " " + size + " " + url.substr(0, url.find('?')));
    }
    void SetInfoItems(const std::string &items, int count) override
    {
        calls.push_back("info " + std::to_string(count) + " " + items);
    }
    bool AutoUpdate() override { return true; }
    bool IsNewerProgramReady() override { return ferlio::IsNewerProgramReady(); }
    void StartUpgrade(bool) override { calls.push_back("upgrade"); }
    void ShowUpgradeLabel() override { calls.push_back("upgrade label"); }
    void SetTrimCountdown(int) override {}
    void UpdateCheckedNow() override {}
    void StartUpdate(std::uint8_t job, bool force) override { ThreadsManager().StartUpdate(job, force); }

    std::vector<std::string> calls;
};

std::string section(const std::string &name, const std::string &ver, const std::string &url,
                    const std::string &package)
{
    return ferlio::test::PackageSection(name, ver, url, package);
}

// Every file under folder with its contents' digest and mode, log files aside.
std::map<std::string, std::string> snapshot(const std::string &folder)
{
    // Keyed by path, so comparing two maps shows an added, removed or altered file as well as a
    // changed mode. Directories are not recorded: a new empty folder makes no difference.
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_directory() || entry.path().extension() == ".log")
            continue;
        const std::string text = fileText(entry.path().string());
        files[entry.path().string()] =
            QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
                .toHex()
                .toStdString() +
            " " + std::to_string(modeOf(entry.path().string())) + (entry.is_symlink() ? " link" : "");
    }
    return files;
}

// A gzip stream of size zero bytes, made piece by piece.
std::string gzipOfZeros(std::size_t size)
{
    z_stream stream {};
    // Window bits of 31 are 15 for the largest window plus 16, which makes zlib write a gzip
    // wrapper instead of its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    // The same 1 MiB block of zeros is fed again and again, so the plain text is never held whole:
    // 1 GiB takes 1024 rounds. A size of zero skips the loop and returns an empty string, not an
    // empty gzip stream.
    for (std::size_t left = size; left > 0 || stream.avail_in > 0;) {
        if (stream.avail_in == 0) {
            const std::size_t piece = std::min(left, zeros.size());
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
            stream.avail_in = static_cast<uInt>(piece);
            left -= piece;
        }
        // A full buffer may mean that more output is waiting, so deflate is called until it leaves
        // room; by then the piece is used up. The last piece, with left at 0, goes in with
        // Z_FINISH so that the gzip trailer is written too.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (left == 0)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// A description that goes on for size bytes without a stated length, sent in pieces.
HttpTestServer::Handler endlessDescription(std::size_t size)
{
    return [size](const HttpTestServer::Request &, HttpTestServer::Connection &c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n[bin]\r\n"))
            return;
        const std::string piece(1 << 16, ';');
        // Stops at the first failed send, as when the client has hung up. A size of 200 << 20
        // bytes makes at most 3200 pieces of 64 KiB.
        for (std::size_t sent = 0; sent < size && c.send(piece); sent += piece.size()) {
        }
    };
}

// Reads one number from this process's status file on Linux. The field is given with its colon;
// stol skips the blanks after it and stops before the unit, so "VmRSS:    5120 kB" gives 5120.
// Without such a line the result is -1.
long statusKiB(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// The data starts at version 2026010101 with the tree file "old tree". A test proves an install by
// these two changing and a refusal by their staying as they are.
class UpdateResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root);
        SetCurLanguage("eng");
        SetUpdateServersForTesting({EncipherServerBase(http.url("/"))}, ferlio::test::TestUpdateKey());
        InstallUpdateJobFactory(ThreadsManager());
        ThreadsManager().SetCallback(
            [](void *user, TJobThread *, std::uint8_t id, TUpdateFileRec &rec, std::uint8_t status) {
                static_cast<UpdateResultsTest *>(user)->results.ThreadNotify(id, rec, status);
            },
            this);
        putFile(root + "Data/eng/treesys.dat", "old tree");
        platform::IniFile(GetUserIniFile()).writeString("Update", "data_eng", "2026010101");
    }

    void TearDown() override
    {
        // The order matters: the jobs are stopped and waited for while the callback still points
        // to a living fixture, and the callback is cleared afterwards.
        ThreadsManager().StopAll();
        waitForJobs();
        ThreadsManager().SetCallback(nullptr, nullptr);
        SetUpdateServersForTesting({});
    }

    void waitForJobs()
    {
        // Waiting this way runs the event loop, for up to 60 seconds. An ASSERT in a helper
        // returns only from the helper, so after a timeout the test is marked failed but its body
        // goes on.
        ASSERT_TRUE(QTest::qWaitFor([] { return ThreadsManager().Jobs().empty(); }, 60000));
        QCoreApplication::processEvents();
    }

    std::vector<std::uint8_t> runningJobs() const
    {
        std::vector<std::uint8_t> ids;
        for (TJobThread *job : ThreadsManager().Jobs())
            ids.push_back(job->JobId);
        return ids;
    }

    // The description and its signature.
    void serveDescription(const std::string &text, const std::string &signature)
    {
        http.on("/eng/", HttpTestServer::file(text, "text/plain"));
        http.on("/eng/index.htm.sig", HttpTestServer::file(signature, "text/plain"));
    }
    void serveDescription(const std::string &text)
    {
        // Signed with the test key, to go with the TestUpdateKey() given in SetUp, so a refusal of
        // a description served this way must have another cause.
        serveDescription(text, ferlio::test::SignWithTestKey(text));
    }

    // Offers zip as data newer than the installed 2026010101, with a description made from the
    // same bytes. Signature, version and digest are in order, so a refusal has to come from the
    // entries in the package.
    void serveDataPackage(const std::string &zip)
    {
        serveDescription(section("Data", "2026121501", "data.zip", zip) + "[bin]\r\n");
        http.on("/eng/data.zip", HttpTestServer::file(zip, "application/zip"));
    }

    std::string installedData() const
    {
        return platform::IniFile(GetUserIniFile()).readString("Update", "data_eng");
    }

    // Members are initialised from top to bottom, so their order counts: outside is built from
    // dir, root from outside, and results is bound to host. The application folder lies one level
    // below the temporary one, which lets a test notice a file written beside it.
    QTemporaryDir dir;
    std::string outside = dir.path().toStdString() + "/";
    std::string root = outside + "app/";
    HttpTestServer http;
    RecordingHost host;
    TUpdateResults results {host};
};

TEST_F(UpdateResultsTest, AFullCheckReportsDataProgramBulletinAndInfoBar)
{
    const std::string dataZip = makeZip({{"Data/eng/treesys.dat", "new tree", 0644}});
    const std::string binZip = makeZip({{"Ferlio", ferlio::test::StampedProgram("99.0.0.0"), 0755}});
    http.on("/eng/data.zip", HttpTestServer::file(dataZip, "application/zip"));
    http.on("/eng/bin.zip", HttpTestServer::file(binZip, "application/zip"));
    serveDescription(section("Data", "2026121501", "data.zip", dataZip) +
                     section("bin", "99", "bin.zip", binZip) + "ProgramVersion=99.0.0.0\r\n" +
                     "[Info]\r\nUrl=news.htm\r\nVer=99999.0.0.0\r\nMode=3\r\n"
                     "Size=400x300\r\n[ad]\r\ncount=1\r\n1=http://127.0.0.1/ad.htm\r\n");
    ThreadsManager().StartUpdate(1, false);
    waitForJobs();
    // The comparison also fixes the order in which one job's results reach the host: data first,
    // then the program, the bulletin and the info bar.
    EXPECT_EQ(host.calls,
              (std::vector<std::string> {"load tree", "Data have been updated to 2026121501.", "upgrade",
                                         "bulletin 3 400x300 " + http.url("/eng/news.htm"),
                                         "info 1 Uhttp://127.0.0.1/ad.htm\t"}));
    EXPECT_EQ(fileText(root + "Data/eng/treesys.dat"), "new tree");
    EXPECT_EQ(installedData(), "2026121501");
    EXPECT_TRUE(IsNewerProgramReady());
    EXPECT_EQ(modeOf(DownloadedProgramFile()) & 0100, 0100u);
}

TEST_F(UpdateResultsTest, ABrokenPackageEndsInAFailureMessageAndLeavesTheDataAlone)
{
    const std::string good = makeZip(
        {{"Data/eng/treesys.dat", "new tree", 0644}, {"Data/eng/data.dat", std::string(200000, 'c'), 0644}});
    const std::string cut = good.substr(0, good.size() / 2);
    const std::string slip =
        makeZip({{"Data/eng/treesys.dat", "new tree", 0644}, {"../../evil.txt", "evil", 0644}});
    // The described bytes decide which check is reached. The good zip is described as good + "x"
    // and fails the digest; the cut and the slip zip are described by their own bytes, so they
    // pass it and have to fail on their contents.
    const struct {
        const char *name;
        HttpTestServer::Handler handler;
        std::string described; // the package the description names
    } cases[] = {
        {"bad MD5", HttpTestServer::file(good, "application/zip"), good + "x"},
        {"truncated zip", HttpTestServer::file(cut, "application/zip"), cut},
        {"zip slip", HttpTestServer::file(slip, "application/zip"), slip},
        {"stalled server", HttpTestServer::stalled(good, 1000), good},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A package left in temp can be installed from there without a download, as the test of
        // current data below relies on, so each case starts with no temp folder.
        std::filesystem::remove_all(root + "temp");
        http.on("/eng/data.zip", c.handler);
        serveDescription(section("Data", "2026121501", "data.zip", c.described) + "[bin]\r\n");
        host.calls.clear();
        results.nUpdateDataClick();
        EXPECT_TRUE(results.DataUpdateRunning);
        waitForJobs();
        EXPECT_EQ(host.calls, std::vector<std::string> {"Errors in updating."});
        EXPECT_FALSE(results.DataUpdateRunning);
        EXPECT_EQ(fileText(root + "Data/eng/treesys.dat"), "old tree");
        EXPECT_FALSE(std::filesystem::exists(root + "Data/eng/data.dat"));
        // From the application folder dir/app/, the entry ../../evil.txt climbs past app and dir
        // and would land beside the temporary folder, which is where this looks.
        EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/../evil.txt"));
        EXPECT_EQ(installedData(), "2026010101");
    }
}

TEST_F(UpdateResultsTest, CurrentDataIsToldOnlyWhenTheUserAsked)
{
    // The installed version's package is still at hand: a forced check installs it from there.
    const std::string dataZip = makeZip({{"Data/eng/treesys.dat", "old tree", 0644}});
    putFile(root + "temp/data_eng.zip", dataZip);
    serveDescription(section("Data", "2026010101", "data.zip", dataZip) + "[bin]\r\n");
    // Offered and installed version are both 2026010101. The unforced check finds nothing newer
    // and stays silent, while the click below ends in a message.
    ThreadsManager().StartUpdate(2, false);
    waitForJobs();
    EXPECT_EQ(host.calls, std::vector<std::string> {});
    results.nUpdateDataClick();
    waitForJobs();
    EXPECT_EQ(host.calls, std::vector<std::string> {"You already have the latest data."});
    EXPECT_EQ(http.requestCount("/eng/data.zip"), 0);
}

TEST_F(UpdateResultsTest, AManualUpdateThatNoServerAnsweredFails)
{
    SetUpdateServersForTesting(
        {EncipherServerBase("http://127.0.0.1:1/"), EncipherServerBase(http.url("/none/"))});
    results.nUpdateDataClick();
    // With the job still in the list, CheckEndedJobs must leave the update alone. Once the job is
    // gone, the second call must leave exactly one failure message and the flag cleared.
    results.CheckEndedJobs(runningJobs());
    EXPECT_TRUE(results.DataUpdateRunning);
    waitForJobs();
    results.CheckEndedJobs(runningJobs());
    EXPECT_EQ(host.calls, std::vector<std::string> {"Errors in updating."});
    EXPECT_FALSE(results.DataUpdateRunning);
}

// A signed site replayed from the past, asked for by the user (a forced update), takes nothing
// down: the data and its recorded version stay, and the user hears the data is current.
TEST_F(UpdateResultsTest, AReplayedOlderSiteIsNeverInstalledEvenWhenForced)
{
    const std::string older = makeZip({{"Data/eng/treesys.dat", "withdrawn tree", 0644}});
    // The signature is valid and the digest is the package's own, so 2025060101 being below the
    // installed 2026010101 is the ground for refusal. The request count of 0 shows that this is
    // settled before any download.
    serveDescription(section("Data", "2025060101", "data.zip", older) + "[bin]\r\n");
    http.on("/eng/data.zip", HttpTestServer::file(older, "application/zip"));
    results.nUpdateDataClick();
    waitForJobs();
    EXPECT_EQ(host.calls, std::vector<std::string> {"You already have the latest data."});
    EXPECT_EQ(fileText(root + "Data/eng/treesys.dat"), "old tree");
    EXPECT_EQ(installedData(), "2026010101");
    EXPECT_EQ(http.requestCount("/eng/data.zip"), 0);
    EXPECT_NE(fileText(ErrorLogFileName()).find("older than the installed 2026010101"), std::string::npos);
}

// A hostile site on this machine, one attack per case: each ends in "Errors in updating.", writes
// nothing inside or outside the application folder, and keeps the job's memory bounded.
TEST_F(UpdateResultsTest, EveryAttackOfAHostileSiteEndsInErrorsAndWritesNothing)
{
    const std::string good = makeZip({{"Data/eng/data.dat", "new channels", 0644}});
    const std::string goodText = section("Data", "2026121501", "data.zip", good) + "[bin]\r\n";
    const std::string gzipBomb = gzipOfZeros(std::size_t {1} << 30);
    // The user gets the same message in every case, so the logged text is what proves that the
    // intended check refused the update and not another one.
    const struct {
        const char *name;
        std::function<void()> serve;
        const char *logged; // in the reason the log gives
    } cases[] = {
        {"unsigned",
         [&] {
             http.on("/eng/", HttpTestServer::file(goodText, "text/plain"));
             http.on("/eng/index.htm.sig", HttpTestServer::status(404, "Not Found"));
             http.on("/eng/data.zip", HttpTestServer::file(good, "application/zip"));
         },
         "no signature"},
        {"wrongly signed",
         [&] {
             serveDescription(goodText, "bm90IGEgc2lnbmF0dXJl\n");
             http.on("/eng/data.zip", HttpTestServer::file(good, "application/zip"));
         },
         "not a base64 Ed25519 signature"},
        {"signature of another description",
         [&] {
             // The signature is well formed and made with the test key, but over a text longer by
             // "[set]", so it passes the format check and fails against the description served.
             serveDescription(goodText, ferlio::test::SignWithTestKey(goodText + "[set]\r\n"));
             http.on("/eng/data.zip", HttpTestServer::file(good, "application/zip"));
         },
         "does not match"},
        {"package SHA-256 mismatch",
         [&] {
             serveDescription(goodText);
             http.on("/eng/data.zip",
                     HttpTestServer::file(makeZip({{"Data/eng/data.dat", "evil", 0644}}), "application/zip"));
         },
         "is refused"},
        {"../ entry",
         [&] {
             // Data/eng/../../../ climbs from Data/eng through Data and app to the folder above,
             // and so names the outside.txt that the test puts there. An overwrite would change
             // that file's digest in the snapshot.
             serveDataPackage(makeZip({{"Data/eng/../../../outside.txt", "evil", 0644}}));
         },
         "leaves its folder"},
        {"absolute entry",
         [&] {
             serveDataPackage(makeZip({{outside + "outside.txt", "evil", 0644}}));
         },
         "absolute"},
        {"symlink entry",
         [&] {
             // The mode joins the Unix symlink type 0120000 with permissions 0777; the entry's
             // content is the link's target.
             serveDataPackage(makeZip({{"Data/eng/link", outside + "outside.txt", 0120777}}));
         },
         "link"},
        {"data package holding the executable",
         [&] {
             // The first entry is of a permitted kind. The unchanged snapshot therefore shows that
             // one bad entry refuses the whole package and data.dat is not replaced either.
             serveDataPackage(
                 makeZip({{"Data/eng/data.dat", "new", 0644}, {"Ferlio", "#!/bin/sh\nevil\n", 0755}}));
         },
         "outside Data/eng/"},
        {"data package holding a user table",
         [&] {
             serveDataPackage(
                 makeZip({{"Data/eng/data.dat", "new", 0644}, {"Data/eng/datauser.dat", "evil", 0644}}));
         },
         "a user file"},
        {"a folder named like the user's tree",
         [&] {
             // The protected name is a folder on the way to the file here, so a check of the last
             // path part, inside.dat, would not notice it.
             serveDataPackage(makeZip(
                 {{"Data/eng/data.dat", "new", 0644}, {"Data/eng/treeuser.dat/inside.dat", "x", 0644}}));
         },
         "a user file"},
        {"the user's favourites",
         [&] {
             serveDataPackage(makeZip(
                 {{"Data/eng/data.dat", "new", 0644}, {"Data/eng/treefavorites.dat", "9/-1/-99/F", 0644}}));
         },
         "a user file"},
        {"the old single tree file",
         [&] {
             serveDataPackage(makeZip(
                 {{"Data/eng/data.dat", "new", 0644}, {"Data/eng/tree.dat", "1/-1/-101/U=u.dat", 0644}}));
         },
         "a user file"},
        {"a file where a folder is",
         [&] {
             serveDataPackage(
                 makeZip({{"Data/eng/data.dat", "new", 0644}, {"Data/eng/tree/x.dat", "x", 0644}}));
         },
         "is not a folder"},
        {"gzip description of 1 GiB",
         [&] {
             // No stated length: only the inflated bytes can tell.
             http.on("/eng/", [&](const HttpTestServer::Request &, HttpTestServer::Connection &connection) {
                 if (connection.send(
                         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n"
                         "Connection: close\r\n\r\n"))
                     connection.send(gzipBomb);
             });
         },
         "larger than"},
        {"description of 200 MB", [&] { http.on("/eng/", endlessDescription(std::size_t {200} << 20)); },
         "larger than"},
        {"stalled server",
         [&] {
             serveDescription(goodText);
             http.on("/eng/data.zip", HttpTestServer::stalled(good, 100));
         },
         "no data for"},
    };
    putFile(root + "Ferlio", "#!/bin/sh\nexit 0\n", 0755);
    putFile(root + "Data/eng/data.dat", "shipped channels");
    putFile(root + "Data/eng/datauser.dat", "the user's own channels");
    putFile(root + "Data/eng/tree", "a file where a package wants a folder");
    putFile(outside + "outside.txt", "beside the application folder");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root + "temp");
        ResetLogForTesting();
        c.serve();
        // Taken after temp is removed and before the job starts, so a download left behind in temp
        // would show as a difference too.
        const auto before = snapshot(outside);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak below counts from here
        const long rssBefore = statusKiB("VmRSS:");
        host.calls.clear();

        results.nUpdateDataClick();
        waitForJobs();
        results.CheckEndedJobs(runningJobs());

        EXPECT_EQ(host.calls, std::vector<std::string> {"Errors in updating."});
        EXPECT_EQ(snapshot(outside), before);
        const std::string logs = fileText(LogFileName()) + fileText(ErrorLogFileName());
        EXPECT_NE(logs.find(c.logged), std::string::npos) << logs;
        // The limit is 100 MiB, counted in KiB. Holding the 200 MiB description or the inflated 1
        // GiB in memory would exceed it; gzipBomb itself was built before the base was read and
        // does not count.
        EXPECT_LT(statusKiB("VmHWM:") - rssBefore, 100 * 1024);
        EXPECT_EQ(installedData(), "2026010101");
    }
}

} // namespace
