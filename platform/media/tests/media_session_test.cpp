// The playback rules every media control relies on, over real libmpv.

#include "platform/media/media_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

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
        QObject::connect(session_.get(), &MediaSession::failed, [this] { events_.push_back("failed"); });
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
    std::string wav_;
};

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
