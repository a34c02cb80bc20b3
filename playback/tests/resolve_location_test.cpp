// The one rule from a stored location and its engine code to the engine, the stream and the page,
// against a local server for the locations that must be asked about.

#include "playback/resolve_location.h"

#include "foundation/app_paths.h"
#include "tests/support/held_answer.h"
#include "tests/support/http_test_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using test::HttpTestServer;

class ResolveLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(app_.path().toStdString() + "/");
        server_.on("/radio", HttpTestServer::file("sound", "audio/mpeg"));
        server_.on("/tv", HttpTestServer::file("picture", "video/mp4"));
        server_.on("/page", HttpTestServer::file("<html></html>", "text/html"));
        server_.on("/list.html", HttpTestServer::file("<a href=\"" + url("/from-page") + "\">", "text/html"));
    }
    std::string url(const std::string &path) const { return server_.url(path); }

    QTemporaryDir app_;
    HttpTestServer server_;
    const std::atomic<bool> goOn_ {false};
};

TEST_F(ResolveLocationTest, CodeAndLocationGiveTheEngineStreamAndPage)
{
    const std::string page = url("/page");
    struct Case {
        const char *name;
        std::string location;
        char code;
        bool isFile;
        EngineKind engine;
        char resolved;
        std::string stream, page;
    } cases[] = {
        {"a stored code stands", url("/radio"), '1', false, EngineKind::Real, '1', url("/radio"), ""},
        {"a known extension", url("/a.wma"), '0', false, EngineKind::WindowsMedia, '2', url("/a.wma"), ""},
        {"a server that names sound", url("/radio"), '0', false, EngineKind::WindowsMedia, '2', url("/radio"),
         ""},
        {"a server that names pictures", url("/tv"), '0', false, EngineKind::WindowsMedia, '2', url("/tv"),
         ""},
        {"a server that answers a page", page, '0', false, EngineKind::WebPage, '6', page, page},
        {"a server that is not there", "http://127.0.0.1:9/x", '0', false, EngineKind::WebPage, '6',
         "http://127.0.0.1:9/x", "http://127.0.0.1:9/x"},
        {"an unknown local file", "/tmp/clip.xyz", '0', true, EngineKind::WindowsMedia, '0', "/tmp/clip.xyz",
         ""},
        {"a RealPlayer stream in a page", url("/a.rm") + "->" + page, '0', false, EngineKind::WebPage, '4',
         url("/a.rm"), page},
        {"a Windows Media stream in a page", url("/radio") + "->" + page, '2', false, EngineKind::WebPage,
         '5', url("/radio"), page},
        {"an unknown stream in a page is not asked about", url("/radio") + "->" + page, '0', false,
         EngineKind::WebPage, '6', url("/radio"), page},
        {"Flash keeps its engine beside a page", url("/a.flv") + "->" + page, '3', false,
         EngineKind::FlashVideo, '3', url("/a.flv"), page},
        {"a page names the stream", url("/list.html?cf=from-page"), '0', false, EngineKind::WebPage, '6',
         url("/from-page"), url("/from-page")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ResolvedLocation r = ResolveLocation(c.location, c.code, c.isFile, goOn_);
        EXPECT_EQ(r.engine, c.engine);
        EXPECT_EQ(r.code, c.resolved);
        EXPECT_EQ(r.stream, c.stream);
        EXPECT_EQ(r.page, c.page);
    }
    EXPECT_EQ(server_.requestCount("/radio"), 1) << "asked only where no code and no page settle it";
}

TEST_F(ResolveLocationTest, ACancelledQuestionEndsAtOnceWithoutTheAnswer)
{
    test::HeldAnswer held(HttpTestServer::file("sound", "audio/mpeg"));
    std::atomic<bool> cancel {false};
    server_.on("/held", held.handler([&] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { cancel = true; }, Qt::QueuedConnection);
    }));
    const ResolvedLocation r = ResolveLocation(url("/held"), '0', false, cancel);
    EXPECT_EQ(r.engine, EngineKind::WebPage);
    EXPECT_EQ(r.code, '6');
    held.release();
}

} // namespace
} // namespace ferlio
