// Engine choice by scheme and extension, token extraction, and page scraping against a local server.

#include "playback/location_classifier.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/http_test_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace ferlio {
namespace {

using test::HttpTestServer;

struct ClassifyCase {
    const char *location;
    char code;
};

void PrintTo(const ClassifyCase &c, std::ostream *out)
{
    *out << '"' << c.location << "\" -> " << c.code;
}

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, GivesTheEngineAndLeavesAnUntaggedLocationAlone)
{
    std::string location = GetParam().location;
    EXPECT_EQ(ClassifyStreamUrl(location), GetParam().code) << GetParam().location;
    EXPECT_EQ(location, GetParam().location);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, ClassifyTable,
    ::testing::Values(
        // Schemes, in any letter case and after blanks and control characters.
        ClassifyCase {"rtsp://real.example/live", '1'}, ClassifyCase {"PNM://real.example/live", '1'},
        ClassifyCase {"mms://wm.example/live", '2'}, ClassifyCase {"  MMS://wm.example/live", '2'},
        ClassifyCase {"\t\x01MMST://wm.example/live", '2'}, ClassifyCase {"RTMP://flash.example/app", '3'},
        // Flash extensions anywhere, even before a query.
        ClassifyCase {"http://flash.example/a.FLV?start=1", '3'},
        ClassifyCase {"http://h.example/x.f4m", '3'},
        ClassifyCase {"http://h.example/live.m3u8?token=1", '3'},
        ClassifyCase {"http://h.example/player.flvx/page", '3'},
        // Extensions: the Windows Media list wins where both lists hold one.
        ClassifyCase {"http://h.example/live.asx", '2'}, ClassifyCase {"http://h.example/live.ram", '1'},
        ClassifyCase {"http://h.example/song.MP3", '2'}, ClassifyCase {"http://h.example/list.m3u", '2'},
        ClassifyCase {"http://h.example/clip.avi", '2'}, ClassifyCase {"http://h.example/clip.mpeg", '2'},
        ClassifyCase {"http://h.example/list.pls", '1'}, ClassifyCase {"http://h.example/a.rmvb", '1'},
        ClassifyCase {"/music/dir.x/a.wma  ", '2'}, ClassifyCase {"C:\\Music\\a.ra", '1'},
        // No usable extension.
        ClassifyCase {"http://h.example/live.asx?x=1", '0'}, ClassifyCase {"http://h.example:8000", '0'},
        ClassifyCase {"C:\\music.d\\song", '0'}, ClassifyCase {"song", '0'}, ClassifyCase {"", '0'},
        ClassifyCase {"http://h.example/a.", '0'}, ClassifyCase {"http://h.example/index.html", '0'},
        ClassifyCase {"http://www.example.com/live", '0'}, ClassifyCase {"http://h.example/a.mp", '0'}));

struct TokenCase {
    const char *text, *key, *token;
};

void PrintTo(const TokenCase &c, std::ostream *out)
{
    *out << '"' << c.text << "\" / \"" << c.key << '"';
}

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, CutsTheTokenAroundTheFirstOccurrence)
{
    EXPECT_EQ(ExtractTokenWith(GetParam().text, GetParam().key), GetParam().token)
        << GetParam().text << " / " << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TokenTable,
    ::testing::Values(TokenCase {"<a href=\"http://s.example/live.asx\">go</a>", "live.asx",
                                 "http://s.example/live.asx"},
                      TokenCase {"<embed src='mms://s.example/a' x>", "mms:", "mms://s.example/a"},
                      TokenCase {"line\r\nrtsp://s.example/b\tnext", "://", "rtsp://s.example/b"},
                      TokenCase {"mms://start.example/x rest", "mms:", "mms://start.example/x"},
                      TokenCase {"see rtsp://end.example/y", "/y", "rtsp://end.example/y"},
                      TokenCase {"one:a two:a", ":a", "one:a"},
                      // Delimiters inside the key do not end the token.
                      TokenCase {"pre ax:y bz post", "x:y b", "ax:y bz"},
                      TokenCase {"no such thing", "mms:", ""}, TokenCase {"", "mms:", ""},
                      TokenCase {"any text", "", ""}));

class PageScraping : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SetAppPathForTesting(dir_.path().toStdString() + "/");
        ResetLogForTesting();
    }

    std::string root() const { return dir_.path().toStdString(); }

    std::string errorLog() const
    {
        std::ifstream in(ErrorLogFileName(), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    void page(const std::string &path, const std::string &body)
    {
        server_.on(path, HttpTestServer::file(body, "text/html"));
    }

    HttpTestServer server_;

private:
    QTemporaryDir dir_;
};

TEST_F(PageScraping, ReplacesTheLocationByTheTokenAndItsSuffix)
{
    const std::string html =
        "<html><body>\r\n<object><param name=\"url\" value=\"http://media.example/on/live.asx\">"
        "</object>\r\n<a href='rtsp://real.example/a.rm'>RealPlayer</a> mms:bare\r\n</body>";
    page("/page", html);
    struct Case {
        std::string tagged, location;
        char code;
        std::string pageQuery;
    } cases[] = {
        {"/page?cf=live.asx", "http://media.example/on/live.asx", '2', ""},
        {"/page?cf=rtsp://?id=7&s=1", "rtsp://real.example/a.rm?id=7&s=1", '1', ""},
        {"/page?lang=en&cf=rtsp:", "rtsp://real.example/a.rm", '1', "lang=en"},
        // "&cf=" is looked for first, even behind a "?cf=".
        {"/page?cf=live.asx&cf=rtsp:", "rtsp://real.example/a.rm", '1', "cf=live.asx"},
    };
    for (const Case &c : cases) {
        std::string location = server_.url(c.tagged);
        EXPECT_EQ(ClassifyStreamUrl(location), c.code) << c.tagged;
        EXPECT_EQ(location, c.location) << c.tagged;
        EXPECT_EQ(server_.requests("/page").back().query, c.pageQuery) << c.tagged;
    }
    EXPECT_EQ(server_.requestCount("/page"), 4);
}

TEST_F(PageScraping, KeepsThePageLocationWhenThePageYieldsNoStream)
{
    page("/page", "<p>Listen: mms:bare and live.asx here</p>");
    page("/empty", "");
    page("/list.asx", "<p>nothing to see</p>");
    server_.on("/gone", HttpTestServer::status(404, "Not Found"));
    struct Case {
        std::string tagged, kept;
        char code;
    } cases[] = {
        {"/page?cf=live.asx", "/page", '0'},   // a bare word
        {"/page?cf=rtsp:?id=1", "/page", '0'}, // key absent: no suffix either
        {"/page?cf=", "/page", '0'},           // empty key
        {"/empty?cf=mms:", "/empty", '0'},
        {"/gone?cf=mms:", "/gone", '0'},
        // The page location itself is classified.
        {"/list.asx?cf=mms:", "/list.asx", '2'},
    };
    for (const Case &c : cases) {
        std::string location = server_.url(c.tagged);
        EXPECT_EQ(ClassifyStreamUrl(location), c.code) << c.tagged;
        EXPECT_EQ(location, server_.url(c.kept)) << c.tagged;
    }
    EXPECT_EQ(server_.requestCount("/gone"), 1);
    EXPECT_NE(errorLog().find(server_.url("/gone")), std::string::npos);
}

TEST_F(PageScraping, TheTagIsCaseSensitiveAndAnUntaggedLocationFetchesNothing)
{
    page("/page", "mms://wm.example/live");
    for (const std::string tagged : {"/page?CF=mms:", "/page?xcf=mms:", "/page"}) {
        std::string location = server_.url(tagged);
        EXPECT_EQ(ClassifyStreamUrl(location), '0') << tagged;
        EXPECT_EQ(location, server_.url(tagged));
    }
    EXPECT_EQ(server_.requestCount("/page"), 0);
}

TEST_F(PageScraping, EventsAreProcessedWhileThePageDownloads)
{
    server_.on("/slow", HttpTestServer::slow("x mms://wm.example/live y", 4, std::chrono::milliseconds(60)));
    bool ticked = false;
    QTimer::singleShot(20, [&ticked] { ticked = true; });
    std::string location = server_.url("/slow?cf=mms:");
    EXPECT_EQ(ClassifyStreamUrl(location), '2');
    EXPECT_EQ(location, "mms://wm.example/live");
    EXPECT_TRUE(ticked);
}

// The video window may classify a newer location while an older one still waits for its page.
TEST_F(PageScraping, AClassificationCanRunInsideAnotherOnesDownload)
{
    server_.on("/slow", HttpTestServer::slow("x mms://wm.example/slow y", 4, std::chrono::milliseconds(60)));
    page("/fast", "x rtsp://real.example/fast y");
    std::string inner = server_.url("/fast?cf=rtsp:");
    char innerCode = 0;
    QTimer::singleShot(20, [&] { innerCode = ClassifyStreamUrl(inner); });
    std::string outer = server_.url("/slow?cf=mms:");
    EXPECT_EQ(ClassifyStreamUrl(outer), '2');
    EXPECT_EQ(outer, "mms://wm.example/slow");
    EXPECT_EQ(innerCode, '1');
    EXPECT_EQ(inner, "rtsp://real.example/fast");
}

TEST_F(PageScraping, APageBeyondFourMegabytesCountsAsFailed)
{
    const std::size_t cap = 4u << 20;
    const std::string tail = " mms://wm.example/live";
    page("/large", std::string(cap - tail.size(), 'x') + tail);
    page("/larger", std::string(cap - tail.size() + 1, 'x') + tail);
    // A tagged location that serves a live stream: sound until the client goes.
    server_.on("/stream", [](const HttpTestServer::Request &, HttpTestServer::Connection &c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n"))
            return;
        const std::string chunk(64 * 1024, '\x55');
        while (c.send(chunk)) {
        }
    });
    std::string location = server_.url("/large?cf=mms:");
    EXPECT_EQ(ClassifyStreamUrl(location), '2');
    EXPECT_EQ(location, "mms://wm.example/live");
    for (const std::string path : {"/larger", "/stream"}) {
        location = server_.url(path + "?cf=mms:");
        EXPECT_EQ(ClassifyStreamUrl(location), '0') << path;
        EXPECT_EQ(location, server_.url(path));
    }
}

TEST_F(PageScraping, AnFtpPageIsScrapedToo)
{
    const std::string folder = root() + "/srv";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/page.txt", std::ios::binary) << "stream: rtsp://real.example/a.rm\r\n";
    test::FtpTestServer ftp(folder);
    ASSERT_TRUE(ftp.started());
    std::string location = ftp.url("/page.txt?cf=rtsp:?x=1");
    EXPECT_EQ(ClassifyStreamUrl(location), '1');
    EXPECT_EQ(location, "rtsp://real.example/a.rm?x=1");
}

} // namespace
} // namespace ferlio
