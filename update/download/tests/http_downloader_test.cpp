/*
 * Runs the HTTP downloader against a local test server and checks result codes, files on disk, log
 * text and the requests that arrived. Counting HEAD and GET apart shows whether the unchanged test
 * was asked and whether a body was fetched after it. Further tests use servers that break off,
 * stall or loop, to check that no failure leaves a target file behind. The last ones cover a stop
 * from a second thread and event handling during a blocking call.
 */
#include "update/download/http_downloader.h"

#include "tests/support/http_test_server.h"
#include "update/download/tests/download_test_support.h"

#include <QTimer>
#include <thread>

namespace {

using ferlio::THttpDownloader;
using ferlio::test::HttpTestServer;

// A whole number of seconds, since HTTP dates carry no fractions; this lets the tests compare
// write times exactly.
constexpr std::time_t Modified = 1700000000;

class HttpDownloaderTest : public ferlio::test::DownloadTest {
protected:
    HttpDownloaderTest()
    {
        // The handler uses body, which is declared first and so is ready when the constructor
        // runs.
        server.on("/p.zip", HttpTestServer::file(body, "application/zip",
                                                 {{"Last-Modified", HttpTestServer::httpDate(Modified)}}));
    }

    // HEAD and GET go to the same path, so a plain request count could not tell them apart.
    int count(const std::string &urlPath, const std::string &method) const
    {
        int n = 0;
        for (const auto &request : server.requests(urlPath))
            n += request.method == method;
        return n;
    }

    // 3003 bytes, the size that the table of unchanged cases relies on.
    const std::string body = std::string(3000, 'p') + "end";
    HttpTestServer server;
    // Declared last and so destroyed first, while the server is still there.
    THttpDownloader downloader;
};

TEST_F(HttpDownloaderTest, DownloadsThenReportsUnchanged)
{
    const std::string file = path("temp/sub/p.zip");
    EXPECT_EQ(downloader.DownLoad2(server.url("/p.zip"), file, false), 1);
    EXPECT_EQ(read(file), body);
    EXPECT_EQ(writeTime(file), Modified);
    EXPECT_FALSE(exists(file + ".tmp"));
    EXPECT_EQ(downloader.DownLoad2(server.url("/p.zip"), file, false), 2);
    // The first call sends a HEAD too, although no local file exists yet; only the GET is saved
    // the second time.
    EXPECT_EQ(count("/p.zip", "HEAD"), 2);
    EXPECT_EQ(count("/p.zip", "GET"), 1);
}

TEST_F(HttpDownloaderTest, UnchangedTestTable)
{
    server.on("/undated", HttpTestServer::file(body, "application/zip"));
    // The body ends with the connection, so the size is unknown.
    server.on("/unsized", [this](const HttpTestServer::Request &request, HttpTestServer::Connection &c) {
        if (c.send("HTTP/1.1 200 OK\r\nConnection: close\r\nLast-Modified: " +
                   HttpTestServer::httpDate(Modified) + "\r\n\r\n") &&
            request.method != "HEAD")
            c.send(body);
    });
    // Each row changes one condition against the "same" row. An offset of exactly 1.0 s either way
    // still counts as unchanged, and 1.1 s does not.
    struct Case {
        const char *name;
        const char *urlPath;
        bool localExists;
        std::size_t localSize;
        double offsetSeconds;
        int expected;
    } cases[] = {
        {"same", "/p.zip", true, 3003, 0.0, 2},
        {"one second later", "/p.zip", true, 3003, 1.0, 2},
        {"one second earlier", "/p.zip", true, 3003, -1.0, 2},
        {"1.1 s later", "/p.zip", true, 3003, 1.1, 1},
        {"other size", "/p.zip", true, 3002, 0.0, 1},
        {"missing file", "/p.zip", false, 0, 0.0, 1},
        {"no Last-Modified", "/undated", true, 3003, 0.0, 1},
        {"no Content-Length", "/unsized", true, 3003, 0.0, 1},
    };
    for (const auto &c : cases) {
        // Each case gets its own file name, so no row finds the file of an earlier one.
        const std::string file = path(std::string("t/") + c.name);
        if (c.localExists) {
            // Filled with 'x', unlike the served body, so the contents show whether the file was
            // replaced. The time is set afterwards because writing changes it.
            write(file, std::string(c.localSize, 'x'));
            setWriteTime(file, Modified + c.offsetSeconds);
        }
        EXPECT_EQ(downloader.DownLoad2(server.url(c.urlPath), file, false), c.expected) << c.name;
        EXPECT_EQ(read(file), c.expected == 2 ? std::string(c.localSize, 'x') : body) << c.name;
    }
}

TEST_F(HttpDownloaderTest, ForcedDownloadSendsNoHead)
{
    const std::string file = path("p.zip");
    write(file, body);
    // Size and time both match, so without force this file would give 2.
    setWriteTime(file, Modified);
    EXPECT_EQ(downloader.DownLoad2(server.url("/p.zip"), file, true), 1);
    EXPECT_EQ(downloader.DownLoadM(server.url("/p.zip"), file, true), 1);
    EXPECT_EQ(count("/p.zip", "HEAD"), 0);
    EXPECT_EQ(count("/p.zip", "GET"), 2);
}

TEST_F(HttpDownloaderTest, HeadErrorGivesZeroWithoutGet)
{
    // GET would work here, so a result of 0 shows that the downloader does not fall back to it
    // after a failed HEAD.
    server.on("/headless", [this](const HttpTestServer::Request &request, HttpTestServer::Connection &c) {
        if (request.method == "HEAD")
            HttpTestServer::status(500, "Internal Server Error")(request, c);
        else
            HttpTestServer::file(body, "application/zip")(request, c);
    });
    const std::string file = path("h.zip");
    EXPECT_EQ(downloader.DownLoad2(server.url("/headless"), file, false), 0);
    EXPECT_EQ(count("/headless", "GET"), 0);
    EXPECT_NE(errorLog().find("THttpDownloader.DownLoad2(" + server.url("/headless") + "), Reset!!!"),
              std::string::npos);
}

TEST_F(HttpDownloaderTest, BrokenServersFailAndLeaveNoFile)
{
    server.on("/drop", HttpTestServer::dropped(body, 1000));
    server.on("/short", HttpTestServer::wrongLength(body, body.size() + 500));
    server.on("/loop", HttpTestServer::redirect("/loop"));
    server.on("/stall", HttpTestServer::stalled(body, 1000));
    THttpDownloader quick({2000, 1000});
    // "/missing" has no handler and stands for a path the server does not know.
    for (const char *urlPath : {"/drop", "/short", "/loop", "/missing", "/stall"}) {
        for (bool useMemory : {false, true}) {
            const std::string file = path(std::string("old") + urlPath);
            // Each failure removes the target, so it is put back for every round.
            write(file, "a good old file");
            // Force leaves out the HEAD, so the failure comes from the GET itself.
            const auto result = useMemory ? quick.DownLoadM(server.url(urlPath), file, true)
                                          : quick.DownLoad2(server.url(urlPath), file, true);
            EXPECT_EQ(result, 0) << urlPath;
            // Never a partial file left under the target's name.
            EXPECT_FALSE(exists(file)) << urlPath << (useMemory ? " M" : " 2");
            EXPECT_FALSE(exists(file + ".tmp")) << urlPath;
            // Both ways of downloading get their body through streamDownload(), so the log line
            // names DownLoad for either one.
            EXPECT_NE(errorLog().find("THttpDownloader.DownLoad(" + server.url(urlPath) + "), Reset!!!"),
                      std::string::npos)
                << urlPath;
        }
    }
}

TEST_F(HttpDownloaderTest, MemoryDownloadWritesWholeFileWithTime)
{
    const std::string file = path("cache/1");
    EXPECT_EQ(downloader.DownLoadM(server.url("/p.zip"), file, false), 1);
    EXPECT_EQ(read(file), body);
    EXPECT_EQ(writeTime(file), Modified);
    // Gives 2 because the first call stored both the full size and the server's time.
    EXPECT_EQ(downloader.DownLoadM(server.url("/p.zip"), file, false), 2);
}

TEST_F(HttpDownloaderTest, TextDownloadsInflateAndStopRefusesWithoutTraffic)
{
    server.on("/page", HttpTestServer::compressed("<html>page</html>", "gzip"));
    // Starts filled to show that the download replaces the text and does not append to it.
    std::string text = "old";
    EXPECT_EQ(downloader.DownLoadText(server.url("/page"), text), 1);
    EXPECT_EQ(text, "<html>page</html>");
    EXPECT_EQ(downloader.DownLoadText(server.url("/missing"), text), 0);
    EXPECT_EQ(text, "");
    EXPECT_NE(errorLog().find("THttpDownloader.DownLoad(" + server.url("/missing") + ", TextList), Reset!!!"),
              std::string::npos);

    downloader.Stop();
    EXPECT_EQ(downloader.DownLoadText(server.url("/page"), text), 0);
    EXPECT_EQ(downloader.DownLoad(server.url("/page"), [](const char *, std::size_t) { return true; }), 0);
    // Counts the one good download; the two calls after Stop() were refused before sending
    // anything.
    EXPECT_EQ(server.requestCount("/page"), 1);
}

TEST_F(HttpDownloaderTest, StopFromAnotherThreadEndsARunningDownload)
{
    // A body that would take minutes to arrive.
    server.on("/slow", HttpTestServer::slow(std::string(100000, 's'), 10, std::chrono::milliseconds(100)));
    std::thread stopper([this] {
        // Waits until the request has arrived, and then a little longer, so that the stop cuts
        // into a running transfer and not into a call that has yet to start.
        while (server.requestCount("/slow") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        downloader.Stop();
    });
    const std::string file = path("slow.zip");
    EXPECT_EQ(downloader.DownLoad2(server.url("/slow"), file, true), 0);
    // Joined before the fixture ends, as the thread uses its server and downloader.
    stopper.join();
    EXPECT_FALSE(exists(file));
}

TEST_F(HttpDownloaderTest, BlockingCallOnTheGuiThreadKeepsEventsFlowing)
{
    server.on("/slow", HttpTestServer::slow(std::string(40, 's'), 10, std::chrono::milliseconds(100)));
    // The test runs no event loop of its own, so the timer can tick only if the blocking call
    // handles events while it waits.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    std::string text;
    EXPECT_EQ(downloader.DownLoadText(server.url("/slow"), text), 1);
    EXPECT_EQ(text, std::string(40, 's'));
    EXPECT_GT(ticks, 0);
}

} // namespace
