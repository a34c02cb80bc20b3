// The playback rules every media control relies on, over real libmpv.

#include "platform/media/media_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace platform {
namespace {

using ferlio::test::HttpTestServer;

std::string name(MediaState state)
{
    const char *names[] = {"Idle", "Opening", "Buffering", "Playing", "Paused", "Ended", "Stopped"};
    return names[static_cast<int>(state)];
}

class MediaSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setExtraMediaOptions({{"ao", "null"}, {"ao-null-untimed", "yes"}});
        session_ = MediaSession::create();
        ASSERT_TRUE(session_);
        QObject::connect(session_.get(), &MediaSession::stateChanged,
                         [this](MediaState state) { events_.push_back(name(state)); });
        QObject::connect(session_.get(), &MediaSession::failed, [this](const QString &message) {
            events_.push_back("failed");
            failure_ = message.toStdString();
        });
        wav_ = ferlio::test::makeWav(0.5);
        ferlio::test::writeBytes(dir_.filePath("a.wav").toStdString(), wav_);
    }
    void TearDown() override { setExtraMediaOptions({}); }

    bool waitFor(const std::function<bool()> &condition, int ms = 15000)
    {
        return QTest::qWaitFor(condition, ms);
    }
    bool waitForLast(const std::string &event)
    {
        return waitFor([&] { return !events_.empty() && events_.back() == event; });
    }
    void settle()
    {
        waitFor([] { return false; }, 300);
    }
    std::string path(const char *file) { return dir_.filePath(file).toStdString(); }

    QTemporaryDir dir_;
    HttpTestServer server_;
    std::unique_ptr<MediaSession> session_;
    std::vector<std::string> events_;
    std::string failure_;
    std::string wav_;
};

// An ASX playlist that never finishes arriving: a byte now and then keeps every read time-out away,
// so only the client can end it. `gone` turns true once the client has closed the connection.
HttpTestServer::Handler endlessPlaylist(std::shared_ptr<std::atomic<bool>> gone)
{
    return [gone](const HttpTestServer::Request &, HttpTestServer::Connection &c) {
        if (!c.send(HttpTestServer::statusLine(200, "OK") +
                    "Content-Type: video/x-ms-asf\r\nContent-Length: 500000\r\n\r\n<asx>"))
            return;
        while (c.wait(std::chrono::milliseconds(20)))
            if (!c.send(" ")) {
                *gone = true;
                return;
            }
    };
}

TEST_F(MediaSessionTest, AFileEndsWithEndedThenStopped)
{
    session_->open(path("a.wav"));
    EXPECT_TRUE(events_.empty()); // never inside the call
    ASSERT_TRUE(waitForLast("Stopped"));
    EXPECT_EQ(events_, (std::vector<std::string> {"Opening", "Buffering", "Playing", "Ended", "Stopped"}));
}

TEST_F(MediaSessionTest, APlaylistPlaysEachEntryAndStopsAfterTheLast)
{
    server_.on("/a.wav", HttpTestServer::file(wav_, "audio/wav"));
    ferlio::test::writeBytes(path("list.ram"),
                             "# two\r\n" + server_.url("/a.wav") + "\r\n" + path("a.wav") + "\r\n");
    session_->open(path("list.ram"));
    ASSERT_TRUE(waitForLast("Stopped"));
    std::vector<std::string> one = {"Opening", "Buffering", "Playing", "Ended"};
    std::vector<std::string> expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    expected.push_back("Stopped");
    EXPECT_EQ(events_, expected);
}

TEST_F(MediaSessionTest, EveryBadPlaylistFailsExactlyOnce)
{
    server_.on("/empty.asx", HttpTestServer::file("<asx></asx>", "video/x-ms-asf"));
    ferlio::test::writeBytes(path("empty.ram"), "\r\n# nothing\r\n");
    const std::string locations[] = {server_.url("/empty.asx"), server_.url("/missing.asx"),
                                     path("empty.ram"), path("missing.wax"), ""};
    for (const auto &location : locations) {
        SCOPED_TRACE(location);
        events_.clear();
        session_->open(location);
        EXPECT_TRUE(events_.empty());
        ASSERT_TRUE(waitForLast("failed"));
        settle();
        EXPECT_EQ(events_, std::vector<std::string> {"failed"});
        EXPECT_EQ(session_->state(), MediaState::Stopped);
    }
}

TEST_F(MediaSessionTest, StopWhileAPlaylistIsReadStopsQuietly)
{
    server_.on("/slow.asx", HttpTestServer::silent());
    session_->open(server_.url("/slow.asx"));
    settle();
    session_->stop();
    ASSERT_TRUE(waitForLast("Stopped"));
    settle();
    EXPECT_EQ(events_, std::vector<std::string> {"Stopped"});
}

TEST_F(MediaSessionTest, ARemotePlaylistPlaysItsEntries)
{
    const std::vector<std::string> played = {"Opening", "Buffering", "Playing", "Ended", "Stopped"};
    server_.on("/a.wav", HttpTestServer::file(wav_, "audio/wav"));
    server_.on("/list.asx",
               HttpTestServer::file("<ASX version=\"3.0\"><Entry><Ref href=\"a.wav\"/></Entry></ASX>",
                                    "video/x-ms-asf"));
    server_.on("/list.ram", HttpTestServer::file(server_.url("/a.wav") + "\r\n", "audio/x-pn-realaudio"));
    server_.on("/moved.asx", HttpTestServer::redirect(server_.url("/list.asx")));
    for (const char *playlist : {"/list.asx", "/list.ram", "/moved.asx"}) {
        SCOPED_TRACE(playlist);
        events_.clear();
        const int requests = server_.requestCount("/a.wav");
        session_->open(server_.url(playlist));
        ASSERT_TRUE(waitForLast("Stopped"));
        EXPECT_EQ(events_, played);
        EXPECT_GT(server_.requestCount("/a.wav"), requests);
    }
}

TEST_F(MediaSessionTest, ARemotePlaylistThatCannotBeReadFailsWithTheReason)
{
    struct Case {
        const char *path;
        HttpTestServer::Handler handler;
        const char *reason;
    };
    const Case cases[] = {
        {"/huge.asx", HttpTestServer::file(std::string((1 << 20) + 1, ' '), "video/x-ms-asf"), "larger than"},
        {"/broken.asx", HttpTestServer::status(500, "Internal Server Error"), "500"},
        // A remote playlist must not lead to the local disk.
        {"/local.asx", HttpTestServer::redirect("file://" + path("a.wav")), "file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        server_.on(c.path, c.handler);
        events_.clear();
        session_->open(server_.url(c.path));
        ASSERT_TRUE(waitForLast("failed"));
        settle();
        EXPECT_EQ(events_, std::vector<std::string> {"failed"});
        EXPECT_EQ(failure_.rfind("playlist cannot be read: ", 0), 0u) << failure_;
        EXPECT_NE(failure_.find(c.reason), std::string::npos) << failure_;
        EXPECT_EQ(session_->state(), MediaState::Stopped);
    }
}

TEST_F(MediaSessionTest, APlaylistFetchEndsAsSoonAsItIsNoLongerWanted)
{
    struct Case {
        const char *ending;
        std::vector<std::string> events;
    };
    // The session goes last: the cases share it.
    const Case cases[] = {
        {"stop", {"Stopped"}},
        {"open time-out", {"failed"}},
        {"another open", {"Opening", "Buffering", "Playing", "Ended", "Stopped"}},
        {"session gone", {}},
    };
    auto gone = std::make_shared<std::atomic<bool>>(false);
    server_.on("/endless.asx", endlessPlaylist(gone));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        const std::string ending = c.ending;
        *gone = false;
        events_.clear();
        const int requests = server_.requestCount("/endless.asx");
        session_->setOpenTimeoutMs(ending == "open time-out" ? 500 : 30000);
        session_->open(server_.url("/endless.asx"));
        ASSERT_TRUE(waitFor([&] { return server_.requestCount("/endless.asx") > requests; }));
        if (ending == "stop")
            session_->stop();
        else if (ending == "another open")
            session_->open(path("a.wav"));
        else if (ending == "session gone")
            session_.reset();
        // Nothing but the client ends this transfer.
        ASSERT_TRUE(waitFor([&] { return gone->load(); }));
        if (!c.events.empty()) {
            ASSERT_TRUE(waitForLast(c.events.back()));
        }
        settle();
        EXPECT_EQ(events_, c.events);
    }
}

TEST_F(MediaSessionTest, AReplacedLocationEndsSilently)
{
    setExtraMediaOptions({{"ao", "null"}});
    auto timed = MediaSession::create();
    std::vector<std::string> events;
    QObject::connect(timed.get(), &MediaSession::stateChanged,
                     [&](MediaState state) { events.push_back(name(state)); });
    ferlio::test::writeBytes(path("long.wav"), ferlio::test::makeWav(20));
    timed->open(path("long.wav"));
    ASSERT_TRUE(waitFor([&] { return !events.empty() && events.back() == "Playing"; }));
    events.clear();
    timed->open(path("a.wav"));
    ASSERT_TRUE(waitFor([&] { return !events.empty() && events.back() == "Playing"; }));
    EXPECT_EQ(events, (std::vector<std::string> {"Opening", "Buffering", "Playing"}));
}

} // namespace
} // namespace platform
