// The Windows Media engine over real libmpv.

#include "platform/media/video_surface.h"
#include "platform/media/wmp_control.h"
#include "playback/engines/wm_player.h"
#include "playback/tests/engine_fixture.h"

namespace ferlio::test {
namespace {

class WMPlayerTest : public EngineTest {
protected:
    TWMPlayer &make()
    {
        attach(std::make_unique<TWMPlayer>(panel_.get()));
        return static_cast<TWMPlayer &>(*engine_);
    }
    platform::MpvCore &core() { return static_cast<TWMPlayer &>(*engine_).Control()->session().core(); }
};

TEST_F(WMPlayerTest, CreationHidesTheControlAndDisablesTheFrame)
{
    TWMPlayer &player = make();
    ASSERT_TRUE(player.IsAvailable());
    EXPECT_TRUE(player.Control()->isHidden());
    EXPECT_FALSE(player.HasVideo());
    EXPECT_FALSE(player.isEnabled());
    EXPECT_EQ(player.Control()->uiMode(), "none");
    EXPECT_TRUE(player.Control()->stretchToFit());
    EXPECT_TRUE(player.Control()->settings().autoStart());
}

TEST_F(WMPlayerTest, MediaInformationComesFromTheTagsElseFromTheFileName)
{
    TWMPlayer &player = make();
    player.SetUrl(mediaFiles().mp3);
    ASSERT_TRUE(waitForLast(5));
    EXPECT_EQ(player.Title, "Test Title");
    EXPECT_EQ(player.Author, "Test Artist");
    EXPECT_EQ(player.Copyright, "Test Copyright");
    player.SetUrl(server_.url("/tone.wav?session=1"));
    states_.clear();
    ASSERT_TRUE(waitForLast(5));
    EXPECT_EQ(player.Title, "tone");
    EXPECT_EQ(player.Author, "");
}

TEST_F(WMPlayerTest, VolumeChangedWhileMutedIsAppliedAtUnmute)
{
    TWMPlayer &player = make();
    player.SetVolume(40);
    EXPECT_EQ(core().getDouble("volume"), 40);
    player.SetMute(true);
    player.SetVolume(70);
    EXPECT_EQ(player.Volume, 70);
    EXPECT_EQ(core().getDouble("volume"), 40);
    EXPECT_EQ(core().getFlag("mute"), true);
    player.SetMute(false);
    EXPECT_EQ(core().getDouble("volume"), 70);
    EXPECT_EQ(core().getFlag("mute"), false);
}

TEST_F(WMPlayerTest, BalanceGoesThroughAnAudioFilterThatPlays)
{
    TWMPlayer &player = make();
    player.SetBalance(-50);
    EXPECT_EQ(player.Balance, -50);
    EXPECT_NE(core().getString("af").find("stereotools=balance_out=-0.50"), std::string::npos);
    player.SetUrl(mediaFiles().wav);
    ASSERT_TRUE(waitForLast(5));
    EXPECT_EQ(count(99), 0);
    EXPECT_EQ(count(7), 1);
    player.SetBalance(0);
    EXPECT_EQ(core().getString("af"), "");
}

TEST_F(WMPlayerTest, AudioOnlyKeepsTheControlHiddenEvenWhenVideoIsWanted)
{
    platform::setExtraMediaOptions({{"ao", "null"}});
    TWMPlayer &player = make();
    player.VideoVisible = true;
    player.SetUrl(mediaFiles().longWav);
    ASSERT_TRUE(waitForState(7));
    EXPECT_FALSE(player.HasVideo());
    EXPECT_EQ(player.Control()->uiMode(), "Invisible");
    EXPECT_EQ(player.GetClipWidth(), 0);
    EXPECT_TRUE(player.CanPause());
    EXPECT_EQ(player.GetBufferingProgress(), 100);
    // 8 kHz, mono, 16 bit; mpv measures it shortly after playing starts.
    EXPECT_TRUE(waitFor([&] { return player.GetBitRate() == 128000; })) << player.GetBitRate();
    player.SetPosition(12000);
    EXPECT_TRUE(waitFor([&] { return player.GetPosition() >= 12000; }));
}

TEST_F(WMPlayerTest, VideoIsShownAndDrawnOnlyWhenWanted)
{
    ASSERT_FALSE(mediaFiles().video.empty());
    for (bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        states_.clear();
        TWMPlayer &player = make();
        panel_->show();
        player.show();
        player.VideoVisible = wanted;
        player.SetUrl(mediaFiles().video);
        ASSERT_TRUE(waitForState(7));
        EXPECT_EQ(player.GetClipWidth(), 160);
        EXPECT_EQ(player.GetClipHeight(), 120);
        EXPECT_EQ(player.HasVideo(), wanted);
        EXPECT_EQ(player.Control()->uiMode(), wanted ? "none" : "Invisible");
        auto &surface = player.Control()->surface();
        // testsrc is colourful: a drawn frame is not black. mpv may first draw a blank frame
        // (before its first picture), so the picture is waited for.
        auto colourful = [&] {
            if (surface.framesDrawn() == 0)
                return false;
            const QImage &frame = surface.lastFrame();
            QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 3);
            return centre.red() + centre.green() + centre.blue() > 60;
        };
        EXPECT_TRUE(waitFor(colourful)) << surface.framesDrawn();
        ASSERT_TRUE(waitForLast(5));
    }
}

TEST_F(WMPlayerTest, FullScreenTurnsStretchingOff)
{
    TWMPlayer &player = make();
    player.SetFullScreen(true);
    EXPECT_TRUE(player.GetFullScreen());
    EXPECT_FALSE(player.Control()->stretchToFit());
    player.SetFullScreen(false);
    EXPECT_FALSE(player.GetFullScreen());
    EXPECT_TRUE(player.Control()->stretchToFit());
}

TEST_F(WMPlayerTest, LiveStreamTitlesChangeAndPauseIsNotOffered)
{
    IcyStreamOptions icy;
    icy.mp3 = mediaFiles().plainMp3Bytes;
    server_.on("/live", icyStream(icy));
    TWMPlayer &player = make();
    player.SetUrl(server_.url("/live"));
    ASSERT_TRUE(waitForState(7));
    EXPECT_EQ(player.Duration, 0);
    EXPECT_FALSE(player.CanPause());
    player.Pause();
    auto &media = player.Control()->currentMedia();
    ASSERT_TRUE(waitFor([&] { return icyTitleNumber(media.getItemInfo("Title")) >= 2; }))
        << media.getItemInfo("Title");
    EXPECT_EQ(count(6), 0);
    EXPECT_EQ(player.Control()->network().bandWidth(), 128000);
    player.Stop();
    ASSERT_TRUE(waitForLast(5));
}

TEST_F(WMPlayerTest, AnAsxPlaylistIsExpandedAndNextAndPreviousMoveInIt)
{
    platform::setExtraMediaOptions({{"ao", "null"}});
    std::string longWav = readBytes(mediaFiles().longWav);
    server_.on("/one.wav", HttpTestServer::file(longWav, "audio/wav"));
    server_.on("/two.wav", HttpTestServer::file(longWav, "audio/wav"));
    server_.on("/list.asx", HttpTestServer::file("<ASX version=\"3.0\"><Entry><Ref href=\"one.wav\"/></Entry>"
                                                 "<Entry><REF HREF=\"" +
                                                     server_.url("/two.wav") + "\"/></Entry></ASX>",
                                                 "video/x-ms-asf"));
    TWMPlayer &player = make();
    player.SetUrl(server_.url("/list.asx"));
    ASSERT_TRUE(waitForState(7));
    auto &session = player.Control()->session();
    EXPECT_EQ(session.playlistCount(), 2);
    player.Next();
    ASSERT_TRUE(waitFor([&] { return session.playlistPos() == 1 && count(7) == 2; }));
    player.Previous();
    ASSERT_TRUE(waitFor([&] { return session.playlistPos() == 0 && count(7) == 3; }));
    EXPECT_EQ(count(5), 0);
    EXPECT_EQ(count(99), 0);
}

TEST_F(WMPlayerTest, AServerThatNeverAnswersFailsOnce)
{
    TWMPlayer &player = make();
    player.Control()->session().setOpenTimeoutMs(500);
    player.SetUrl(server_.url("/stalled.mp3"));
    ASSERT_TRUE(waitForState(99));
    settle(300);
    EXPECT_EQ(count(99), 1);
    EXPECT_EQ(count(5), 0);
}

TEST_F(WMPlayerTest, AudioReallyDecodes)
{
    std::string out = appDir() + "out.wav";
    platform::setExtraMediaOptions({{"ao", "pcm"}, {"ao-pcm-file", out}, {"audio-format", "s16"}});
    make().SetUrl(mediaFiles().mp3);
    ASSERT_TRUE(waitForLast(5));
    engine_.reset(); // closes the output file
    double rms = wavRms(readBytes(out));
    EXPECT_NEAR(rms, 0.35, 0.05); // a sine at half amplitude
}

} // namespace
} // namespace ferlio::test
