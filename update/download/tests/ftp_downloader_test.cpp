/*
 * Checks the FTP downloader against a local server by looking at three things: the result code,
 * the files left on disk and the commands the server received. The command list shows what the
 * result cannot, such as whether an unchanged file was really not transferred. A table covers the
 * location parser, and the last tests go through TDownloader to check its choice of protocol and a
 * stop from a second thread. Tests that look for missing commands clear the list first when
 * earlier calls have already filled it.
 */
#include "update/download/downloader.h"
#include "update/download/ftp_location.h"

#include "tests/support/ftp_test_server.h"
#include "tests/support/http_test_server.h"
#include "update/download/tests/download_test_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using ferlio::TFtpDownloader;
using ferlio::test::FtpTestServer;

class FtpDownloaderTest : public ferlio::test::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        write(path("srv/f.zip"), body);
        write(path("srv/a/b/g.zip"), "deep");
        // Has the same bytes as f.zip; the test on unknown sizes counts on the server not telling
        // the size of this name.
        write(path("srv/nosize.zip"), body);
        write(path("srv/d/a@b.zip"), "at");
        server = std::make_unique<FtpTestServer>(path("srv"));
        ASSERT_TRUE(server->started());
    }

    bool sent(const std::string &prefix) const
    {
        const auto lines = server->commands();
        // rfind() with position 0 can match only at the start, so this asks whether a line begins
        // with the prefix.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    }

    int countSent(const std::string &prefix) const
    {
        const auto lines = server->commands();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
    }

    // 5003 bytes, with an ending unlike the rest so that a cut-off transfer shows.
    const std::string body = std::string(5000, 'f') + "end";
    std::unique_ptr<FtpTestServer> server;
    // Declared after the server and so destroyed before it: the client is gone before its server
    // shuts down.
    TFtpDownloader downloader;
};

TEST_F(FtpDownloaderTest, DownloadsInActiveModeThenReportsUnchanged)
{
    // The folder "temp" does not exist yet, so the download has to create it.
    const std::string file = path("temp/f.zip");
    EXPECT_EQ(downloader.DownLoad2(server->url("/f.zip"), file, false), 1);
    EXPECT_EQ(read(file), body);
    EXPECT_FALSE(exists(file + ".tmp"));
    EXPECT_TRUE(sent("USER anonymous"));
    EXPECT_TRUE(sent("TYPE I"));
    // PORT carries the client's address and then its port in two numbers. The port differs from
    // run to run, so the prefix ends before it.
    EXPECT_TRUE(sent("PORT 127,0,0,1,"));
    EXPECT_FALSE(sent("PASV") || sent("EPSV"));
    // The location names no folder, so there is nothing to change into.
    EXPECT_FALSE(sent("CWD"));
    EXPECT_TRUE(sent("RETR f.zip"));

    server->clearCommands();
    // The first call left a file of the same size, stamped with the listed time, so the second
    // needs SIZE and LIST but no RETR.
    EXPECT_EQ(downloader.DownLoad2(server->url("/f.zip"), file, false), 2);
    EXPECT_TRUE(sent("SIZE f.zip"));
    EXPECT_TRUE(sent("LIST f.zip"));
    EXPECT_FALSE(sent("RETR"));
}

TEST_F(FtpDownloaderTest, ForcedDownloadAsksNoSizeOrList)
{
    const std::string file = path("f.zip");
    EXPECT_EQ(downloader.DownLoad2(server->url("/f.zip"), file, true), 1);
    // The file from the line above is already there and current, yet force has to fetch it again,
    // which makes two RETR commands.
    EXPECT_EQ(downloader.DownLoadM(server->url("/f.zip"), file, true), 1);
    EXPECT_FALSE(sent("SIZE") || sent("LIST"));
    EXPECT_EQ(countSent("RETR f.zip"), 2);
}

TEST_F(FtpDownloaderTest, FoldersUsersAndPaths)
{
    std::string text;
    EXPECT_EQ(downloader.DownLoadText(server->url("/a/b/g.zip"), text), 1);
    EXPECT_EQ(text, "deep");
    // The folder part goes out as one command, not as one for each level.
    EXPECT_EQ(countSent("CWD a/b"), 1);
    // A '@' in the path is not user information.
    EXPECT_EQ(downloader.DownLoadText(server->url("/d/a@b.zip"), text), 1);
    EXPECT_EQ(text, "at");
    const std::string host = "127.0.0.1:" + std::to_string(server->port());
    // Built by hand because the user information has to stand between the scheme and the host.
    EXPECT_EQ(downloader.DownLoadText("ftp://user:secret@" + host + "/f.zip", text), 1);
    EXPECT_EQ(text, body);

    // Clears the earlier logins, so that the USER line looked for below comes from the calls that
    // follow.
    server->clearCommands();
    // A user without ':' logs in with an empty password, which this server refuses.
    EXPECT_EQ(downloader.DownLoadText("ftp://user@" + host + "/f.zip", text), 0);
    EXPECT_TRUE(sent("USER user"));
    EXPECT_EQ(downloader.DownLoadText("ftp://user:wrong@" + host + "/f.zip", text), 0);
    // text still held the body of the good download, so this shows that a failure empties it.
    EXPECT_EQ(text, "");
    EXPECT_NE(
        errorLog().find("TFtpDownloader.DownLoad(ftp://user:wrong@" + host + "/f.zip, TextList), Reset!!!"),
        std::string::npos);

    // No '/' after the host: refused before any connection.
    server->clearCommands();
    EXPECT_EQ(downloader.DownLoadText("ftp://" + host, text), 0);
    EXPECT_TRUE(server->commands().empty());
}

TEST_F(FtpDownloaderTest, UnknownSizeOrMissingLocalFileIsNeverUnchanged)
{
    const std::string file = path("nosize.zip");
    EXPECT_EQ(downloader.DownLoad2(server->url("/nosize.zip"), file, false), 1);
    // The local file now has the right size and a recent time; the missing server size alone
    // forces the second RETR.
    EXPECT_EQ(downloader.DownLoad2(server->url("/nosize.zip"), file, false), 1);
    EXPECT_EQ(countSent("RETR nosize.zip"), 2);
}

TEST_F(FtpDownloaderTest, MissingServerFileRemovesTargetAndLogs)
{
    for (bool useMemory : {false, true}) {
        const std::string file = path("old.zip");
        // Written anew in each round, as the failure before it has removed the file.
        write(file, "old");
        const std::string url = server->url("/none.zip");
        EXPECT_EQ(useMemory ? downloader.DownLoadM(url, file, false) : downloader.DownLoad2(url, file, false),
                  0);
        EXPECT_FALSE(exists(file));
        EXPECT_FALSE(exists(file + ".tmp"));
        EXPECT_NE(errorLog().find("TFtpDownloader.DownLoad2(" + url + "), Reset!!!"), std::string::npos);
    }
}

TEST_F(FtpDownloaderTest, MemoryDownloadSetsTheListedTime)
{
    const std::string file = path("cache/2");
    EXPECT_EQ(downloader.DownLoadM(server->url("/f.zip"), file, false), 1);
    EXPECT_EQ(read(file), body);
    // Gives 2 only if the first call stamped the file within 60 s of the listed time.
    EXPECT_EQ(downloader.DownLoadM(server->url("/f.zip"), file, false), 2);
}

TEST(FtpLocation, Parts)
{
    // Covers the defaults, the fallback to port 21 for "abc" and 70000, and a '@' after the first
    // '/'. In the rows marked false the other fields are fillers that are not compared.
    struct Case {
        const char *location;
        bool valid;
        const char *host;
        int port;
        const char *user, *password, *folder, *name;
    } cases[] = {
        {"ftp://host/f.zip", true, "host", 21, "anonymous", "", "", "f.zip"},
        {"FTP://u:p@host:2121/a/b/f.zip", true, "host", 2121, "u", "p", "a/b/", "f.zip"},
        {"ftp://u@host/f.zip", true, "host", 21, "u", "", "", "f.zip"},
        {"ftp://host:abc/f.zip", true, "host", 21, "anonymous", "", "", "f.zip"},
        {"ftp://host:70000/f.zip", true, "host", 21, "anonymous", "", "", "f.zip"},
        {"ftp://host/dir/a@b.zip", true, "host", 21, "anonymous", "", "dir/", "a@b.zip"},
        {"ftp://host", false, "", 0, "", "", "", ""},
        {"http://host/ftp://x", false, "", 0, "", "", "", ""},
    };
    for (const auto &c : cases) {
        const auto parsed = ferlio::ParseFtpLocation(c.location);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.location;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->host, c.host) << c.location;
        EXPECT_EQ(parsed->port, c.port) << c.location;
        EXPECT_EQ(parsed->user, c.user) << c.location;
        EXPECT_EQ(parsed->password, c.password) << c.location;
        EXPECT_EQ(parsed->folder, c.folder) << c.location;
        EXPECT_EQ(parsed->name, c.name) << c.location;
    }
}

// Has no server of its own; each test sets up the one it needs.
class DownloaderFacadeTest : public ferlio::test::DownloadTest {};

TEST_F(DownloaderFacadeTest, FtpStopFromAnotherThreadEndsAWaitingDownload)
{
    // A server that accepts the connection and never greets.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one, and getsockname() reads it back
    // for the location.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string url = "ftp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/f.zip";

    ferlio::TDownloader downloader;
    int client = -1;
    std::thread stopper([&] {
        // accept() returns once the downloader has connected, so the stop meets a call in
        // progress. The socket stays open until the end of the test, because closing it would end
        // the download by itself.
        client = ::accept(listener, nullptr, nullptr);
        downloader.Stop();
    });
    const std::string file = path("f.zip");
    // An old target shows that a stopped download removes it like any other failed one.
    write(file, "old");
    EXPECT_EQ(downloader.DownLoad2(url, file, true), 0);
    // The join also makes client safe to read here, since the other thread writes it.
    stopper.join();
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(file + ".tmp"));
    // Ended by the stop, not by a time-out.
    EXPECT_NE(errorLog().find("transfer stopped"), std::string::npos);
    std::string text;
    // The stop lasts: a later call on the same object fails too.
    EXPECT_EQ(downloader.DownLoadText(url, text), 0);
    ::close(client);
    ::close(listener);
}

TEST_F(DownloaderFacadeTest, RoutesByContainedFtpScheme)
{
    EXPECT_TRUE(ferlio::TDownloader::IsFtpURL("FTP://host/f"));
    EXPECT_TRUE(ferlio::TDownloader::IsFtpURL("http://host/?u=ftp://x"));
    // "ftp/" without the colon and second slash is not enough to choose FTP.
    EXPECT_FALSE(ferlio::TDownloader::IsFtpURL("http://host/ftp/x"));

    ferlio::test::HttpTestServer http;
    http.on("/page", ferlio::test::HttpTestServer::file("page", "text/html"));
    ferlio::TDownloader downloader;
    std::string text;
    EXPECT_EQ(downloader.DownLoadText(http.url("/page"), text), 1);
    EXPECT_EQ(text, "page");
    // Sent to the FTP downloader, which refuses a location that does not begin with "ftp://".
    EXPECT_EQ(downloader.DownLoadText(http.url("/page?next=ftp://x/"), text), 0);
    EXPECT_EQ(http.requestCount("/page"), 1);

    ferlio::DownloadURLText(http.url("/page"), text);
    EXPECT_EQ(text, "page");
    downloader.Stop();
    EXPECT_EQ(downloader.DownLoad2(http.url("/page"), path("p"), true), 0);
}

} // namespace
