// The Flash engine: movie locations, the external-interface calls and real playback through our
// native movie.

#include "platform/media/flash_host.h"
#include "playback/engines/flv_player.h"
#include "playback/tests/engine_fixture.h"

#include <QFile>
#include <QLoggingCategory>
#include <stdexcept>

namespace ferlio::test {
namespace {

class FlvPlayerTest : public EngineTest {
protected:
    TFlvPlayer &make()
    {
        attach(std::make_unique<TFlvPlayer>(panel_.get()));
        return static_cast<TFlvPlayer &>(*engine_);
    }
    platform::MpvCore &core() { return static_cast<TFlvPlayer &>(*engine_).Control()->session().core(); }
};

TEST_F(FlvPlayerTest, MovieLocations)
{
    std::string movie = "file://" + appDir() + "Script/fesf8.dat";
    const std::pair<std::string, std::string> cases[] = {
        {"?file=a.flv&streamer=rtmp://h/app", movie + "?file=a.flv&streamer=rtmp://h/app"},
        {"http://h/p?v=.flv&file=b.flv&autostart=1", movie + "?file=b.flv&autostart=1"},
        {"rtmp://h/app/live one", movie + "?url=rtmp%3A%2F%2Fh%2Fapp%2Flive%20one"},
        {"http://h/x.m3u8 v=.flv&", movie + "?url=http%3A%2F%2Fh%2Fx.m3u8%20"},
        {"", ""},
    };
    for (const auto &[location, expected] : cases)
        EXPECT_EQ(TFlvPlayer::MovieLocation(location), expected) << location;
}

TEST_F(FlvPlayerTest, CreationShowsABlackHostAndResetsTheMovieFields)
{
    TFlvPlayer &player = make();
    ASSERT_TRUE(player.IsAvailable());
    EXPECT_FALSE(player.isHidden());
    EXPECT_EQ(player.Control()->BackgroundColor(), 0);
    EXPECT_EQ(player.Control()->AllowFullScreen(), "true");
    EXPECT_EQ(player.MovieState, -1);
    EXPECT_EQ(player.BitRateCache, -1);
}

TEST_F(FlvPlayerTest, BeforeTheMovieIsReadyEverythingIsSkipped)
{
    TFlvPlayer &player = make();
    player.SetVolume(30);
    player.SetMute(true);
    EXPECT_EQ(player.Volume, 30);
    EXPECT_EQ(core().getDouble("volume"), 100);
    EXPECT_EQ(core().getFlag("mute"), false);
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_EQ(player.GetBufferingProgress(), 0);
    EXPECT_EQ(player.GetBitRate(), 0);
    EXPECT_FALSE(player.CanPause());
    player.Pause();
    player.Stop();
    EXPECT_TRUE(states_.empty());
    // Ready: the movie gets the stored sound settings.
    player.SetUrl(mediaFiles().wav);
    ASSERT_TRUE(waitForLast(5));
    EXPECT_EQ(core().getDouble("volume"), 30);
    EXPECT_EQ(core().getFlag("mute"), true);
}

TEST_F(FlvPlayerTest, AMissingMovieFailsSetUrl)
{
    TFlvPlayer &player = make();
    QFile::remove(QString::fromStdString(appDir() + "Script/fesf8.dat"));
    EXPECT_THROW(player.SetUrl(mediaFiles().wav), std::runtime_error);
    settle(100);
    EXPECT_TRUE(states_.empty());
}

TEST_F(FlvPlayerTest, SeekPauseResumeAndRestart)
{
    platform::setExtraMediaOptions({{"ao", "null"}});
    TFlvPlayer &player = make();
    player.SetUrl(mediaFiles().longWav);
    ASSERT_TRUE(waitForState(7));
    EXPECT_EQ(player.Duration, 30000);
    EXPECT_TRUE(player.CanPause());
    player.SetPosition(20000);
    ASSERT_TRUE(waitFor([&] { return player.GetPosition() >= 20000; }));
    EXPECT_TRUE(waitFor([&] { return player.GetBitRate() == 128000; }));
    player.Pause();
    ASSERT_TRUE(waitForLast(6));
    player.Play(); // paused: RESUME
    ASSERT_TRUE(waitForLast(7));
    EXPECT_EQ(count(2), 1);
    EXPECT_GE(player.GetPosition(), 20000);
    player.Play(); // playing: the location is loaded again
    ASSERT_TRUE(waitFor([&] { return count(2) == 2 && states_.back() == 7; }));
    EXPECT_LT(player.GetPosition(), 20000);
    player.Stop();
    EXPECT_EQ(player.MovieState, -1);
    EXPECT_EQ(player.BitRateCache, -1);
    EXPECT_EQ(player.Duration, 0);
    EXPECT_EQ(player.Control()->Movie(), "file://");
}

// Collects the requests the host logs while it lives.
class RequestLog {
public:
    RequestLog()
    {
        current = this;
        QLoggingCategory::setFilterRules("platform.flash.requests.debug=true");
        previous_ = qInstallMessageHandler(capture);
    }
    ~RequestLog()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules({});
        current = nullptr;
    }
    std::vector<std::string> requests;

private:
    static void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (current && context.category && std::string(context.category) == "platform.flash.requests")
            current->requests.push_back(message.toStdString());
    }
    static inline RequestLog *current = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(FlvPlayerTest, CommandsGoToTheMovieAsWellFormedInvokes)
{
    RequestLog log;
    std::vector<std::string> &requests = log.requests;
    platform::setExtraMediaOptions({{"ao", "null"}});
    TFlvPlayer &player = make();
    player.SetUrl(mediaFiles().longWav);
    ASSERT_TRUE(waitForState(7));
    const std::string head = "<invoke name=\"handleCmd\" returntype=\"xml\"><arguments>";
    const std::string tail = "</arguments></invoke>";
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { player.SetVolume(50); }, "<string>VOLUME</string><number>50</number>"},
        {[&] { player.SetMute(true); }, "<string>MUTE</string><true/>"},
        {[&] { player.SetMute(false); }, "<string>MUTE</string><false/>"},
        // The seek ends with its number element, without the stray ")" of the old request.
        {[&] { player.SetPosition(12999); }, "<string>STOP</string><number>12</number>"},
        {[&] { player.Pause(); }, "<string>PAUSE</string>"},
    };
    for (const auto &[command, arguments] : cases) {
        requests.clear();
        command();
        EXPECT_EQ(requests, (std::vector<std::string> {head + arguments + tail}));
    }
    requests.clear();
    player.GetBufferingProgress();
    EXPECT_EQ(requests,
              (std::vector<std::string> {"<invoke name=\"getProperty\" returntype=\"xml\"><arguments>"
                                         "<string>BUFFERING_PROGRESS</string></arguments></invoke>"}));
    ASSERT_TRUE(waitForLast(6));
    requests.clear();
    player.Play();
    EXPECT_EQ(requests, (std::vector<std::string> {head + "<string>RESUME</string>" + tail}));
}

TEST_F(FlvPlayerTest, MetadataWithVideoPostsTwelveAndThePictureSize)
{
    ASSERT_FALSE(mediaFiles().video.empty());
    TFlvPlayer &player = make();
    player.SetUrl(mediaFiles().video);
    ASSERT_TRUE(waitForState(12));
    EXPECT_TRUE(player.HasVideo());
    EXPECT_EQ(player.GetClipWidth(), 160);
    EXPECT_EQ(player.GetClipHeight(), 120);
    ASSERT_TRUE(waitForState(7));
    EXPECT_EQ(player.MovieState, 7);
    ASSERT_TRUE(waitForLast(5));
    EXPECT_EQ(count(12), 1);
}

TEST_F(FlvPlayerTest, RefreshLayoutWidensTheHostByOnePixel)
{
    TFlvPlayer &player = make();
    int width = player.Control()->width();
    player.RefreshLayout();
    EXPECT_EQ(player.Control()->width(), width + 1);
}

TEST_F(FlvPlayerTest, TheSameMovieIsLoadedAgain)
{
    TFlvPlayer &player = make();
    player.SetUrl(mediaFiles().wav);
    ASSERT_TRUE(waitForLast(5));
    player.SetUrl(mediaFiles().wav);
    ASSERT_TRUE(waitFor([&] { return count(5) == 2; }));
    EXPECT_EQ(count(7), 2);
}

} // namespace
} // namespace ferlio::test
