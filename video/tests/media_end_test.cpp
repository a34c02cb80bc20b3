// Locations whose server names the media, and what the end of a finite file leaves behind.

#include "foundation/log.h"
#include "playback/engines/web_player.h"
#include "playback/engines/wm_player.h"
#include "video/tests/video_fixture.h"

namespace ferlio::test {
namespace {

using MediaEndTest = TvTest;

// A log that cannot be read counts as empty, so its size can serve as a starting offset before
// anything has been written.
std::string logText()
{
    return platform::readFile(LogFileName()).value_or("");
}

TEST_F(MediaEndTest, AnUnknownRemoteLocationIsPlayedWhenItsServerNamesMedia)
{
    const MediaFiles &f = mediaFiles();
    IcyStreamOptions live;
    live.mp3 = f.plainMp3Bytes;
    server_.on("/clip", HttpTestServer::file(f.mp3Bytes, "audio/mpeg"));
    server_.on("/tv/", HttpTestServer::file("x", "video/mp4"));
    // The mixed case and the codecs parameter are deliberate: the log must show the type in lower
    // case and cut at the semicolon, as application/ogg.
    server_.on("/ogg", HttpTestServer::file("x", "Application/Ogg; codecs=vorbis"));
    server_.on("/hls", HttpTestServer::file("#EXTM3U\n", "application/vnd.apple.mpegurl"));
    server_.on("/radio/", icyStream(live));
    // The type comes from the target of the redirect, yet the engine's Url and the log line must
    // still name /moved.
    server_.on("/moved", HttpTestServer::redirect(url("/clip")));
    server_.on("/page", HttpTestServer::file("<html><body>hi</body></html>", "text/html; charset=utf-8"));
    struct Case {
        const char *path;
        bool media;
        const char *logged;
    } cases[] = {
        {"/clip", true, "answers audio/mpeg: played by the media engine"},
        {"/tv/", true, "answers video/mp4: played by the media engine"},
        {"/ogg", true, "answers application/ogg: played by the media engine"},
        {"/hls", true, "answers application/vnd.apple.mpegurl: played by the media engine"},
        {"/radio/", true, ": played by the media engine"},
        {"/moved", true, "answers audio/mpeg: played by the media engine"},
        {"/page", false, "answers text/html: shown as a web page"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The log grows from case to case. Searching from this offset keeps the audio/mpeg line of
        // /clip from satisfying the row for /moved.
        const std::size_t logBefore = logText().size();
        playback_->PlayUrls(url(c.path), "Station", '0');
        ASSERT_NE(playback_->Engine(), nullptr);
        EXPECT_EQ(playback_->State().EngineFormat, c.media ? '2' : '6');
        EXPECT_EQ(playback_->Engine()->Url, url(c.path));
        // The cast gives null for the media rows, so PageUrl is compared only when a web player
        // was chosen.
        if (auto *web = dynamic_cast<TWebPlayer *>(playback_->Engine()))
            EXPECT_EQ(web->PageUrl, url(c.path));
        EXPECT_NE(logText().find(url(c.path) + " answers", logBefore), std::string::npos);
        EXPECT_NE(logText().find(c.logged, logBefore), std::string::npos);
    }
    // What the server named really plays.
    playback_->PlayUrls(url("/clip"), "Station", '0');
    // The loop checks only the choice of engine, and some of its bodies are a single "x". /clip
    // holds real MP3 bytes, so it can be played for real.
    ASSERT_TRUE(playing());
    EXPECT_NE(dynamic_cast<TWMPlayer *>(playback_->Engine()), nullptr);
}

TEST_F(MediaEndTest, AUserChannelOnAFiniteFileEndsWithoutReplayOrFailure)
{
    // Served as a plain file server does: a length, no byte ranges, no extension in the location.
    server_.on("/song", HttpTestServer::file(mediaFiles().mp3Bytes, "audio/mpeg"));
    // The channel has two locations joined by "||". The second is dead and would be requested if
    // the end of the first were taken for a failure.
    writeTable(false, {{100040, "Song", "", "", url("/song") + "||" + dead(1)}});
    // Reconnection is switched on so that a wrongly started retry would show in the countdown and
    // in the request counts.
    host_.reconnection = {.Reconnect = true, .RetryNum = 0, .RetryDelay = 1};
    const std::size_t logBefore = logText().size();
    playback_->PlayChannel(100040);
    ASSERT_TRUE(playing());
    ASSERT_TRUE(stopped());
    EXPECT_EQ(host_.lastState(), "Stopped");
    EXPECT_EQ(playback_->GetRetryCountdown(), 0);
    // The ticks are run by hand to give a pending reconnection its chance, and the event loop then
    // delivers what they queued, before the requests are counted.
    for (int tick = 0; tick < 3; ++tick)
        playback_->tmrCheckTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(server_.requestCount("/song"), 2); // the probe's headers, then the media engine
    EXPECT_EQ(server_.requestCount("/dead1.mp3"), 0);
    EXPECT_EQ(host_.lastIndicator(), piStopped);
    // The record was written with an empty validity, so the "4" was stored during this playback.
    EXPECT_EQ(readRecord(100040).VValidity, "4");
    const std::string log = logText().substr(logBefore);
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_NE(log.find(url("/song") + " played to its end"), std::string::npos) << log;
}

TEST_F(MediaEndTest, TheEndOfAVideoClearsThePictureAndTheBitRate)
{
    // Static, so the clip stays on disk until the program ends, after TearDown has destroyed the
    // player that opened it.
    static QTemporaryDir dir;
    const std::string clip = dir.path().toStdString() + "/short.avi";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                "testsrc=duration=2:size=320x240:rate=10 -c:v mjpeg '" +
                                clip + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    playTv(clip);
    host_.speed = "1000 Kbps"; // as the timer shows it while the picture plays
    EXPECT_FALSE(surface()->lastFrame().isNull());
    ASSERT_TRUE(stopped());
    // The picture is waited for separately, because the stopped indicator alone does not prove
    // that the last frame is gone.
    ASSERT_TRUE(waitFor([&] { return surface()->lastFrame().isNull(); }));
    EXPECT_EQ(host_.speed, "");
    EXPECT_FALSE(video_->isVisible());
    // One more tick after the end must not bring a bit rate back.
    playback_->tmrCheckTimer();
    EXPECT_EQ(host_.speed, "");
}

} // namespace
} // namespace ferlio::test
