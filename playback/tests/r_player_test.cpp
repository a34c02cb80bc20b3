// The RealPlayer engine over real libmpv.

#include "platform/media/real_control.h"
#include "playback/engines/r_player.h"
#include "playback/tests/engine_fixture.h"

namespace ferlio::test {
namespace {

class RPlayerTest : public EngineTest {
protected:
    TRPlayer &make()
    {
        attach(std::make_unique<TRPlayer>(panel_.get()));
        return static_cast<TRPlayer &>(*engine_);
    }
};

TEST_F(RPlayerTest, CreationShowsOnlyThePictureArea)
{
    TRPlayer &player = make();
    ASSERT_TRUE(player.IsAvailable());
    EXPECT_EQ(player.Control()->GetControls(), "ImageWindow");
    EXPECT_FALSE(player.isEnabled());
}

TEST_F(RPlayerTest, BalanceIsNeitherStoredNorApplied)
{
    TRPlayer &player = make();
    player.SetBalance(60);
    EXPECT_EQ(player.Balance, 0);
    EXPECT_EQ(player.Control()->session().core().getString("af"), "");
}

TEST_F(RPlayerTest, VolumeChangedWhileMutedIsAppliedAtUnmute)
{
    TRPlayer &player = make();
    platform::MpvCore &core = player.Control()->session().core();
    player.SetVolume(40);
    player.SetMute(true);
    player.SetVolume(70);
    EXPECT_EQ(player.Volume, 70);
    EXPECT_EQ(core.getDouble("volume"), 40);
    EXPECT_EQ(core.getFlag("mute"), true);
    player.SetMute(false);
    EXPECT_EQ(core.getDouble("volume"), 70);
    EXPECT_EQ(core.getFlag("mute"), false);
}

TEST_F(RPlayerTest, ClipInformationComesFromTheTagsElseFromTheFileName)
{
    TRPlayer &player = make();
    player.SetUrl(mediaFiles().mp3);
    ASSERT_TRUE(waitForLast(5));
    EXPECT_EQ(player.Title, "Test Title");
    EXPECT_EQ(player.Author, "Test Artist");
    EXPECT_EQ(player.Copyright, "Test Copyright");
    EXPECT_EQ(player.GetBufferingProgress(), 100);
    states_.clear();
    player.SetUrl(mediaFiles().wav);
    ASSERT_TRUE(waitForLast(5));
    EXPECT_EQ(player.Title, "tone");
    EXPECT_EQ(player.Author, "");
}

TEST_F(RPlayerTest, TheSameLocationRestartsWithoutTheOldClipsStates)
{
    platform::setExtraMediaOptions({{"ao", "null"}});
    TRPlayer &player = make();
    player.SetUrl(mediaFiles().longWav);
    ASSERT_TRUE(waitForState(7));
    ASSERT_TRUE(waitFor([&] { return player.GetPosition() > 100; }));
    states_.clear();
    player.SetUrl(mediaFiles().longWav);
    ASSERT_TRUE(waitForState(7));
    settle(200);
    EXPECT_EQ(states_, (std::vector<int> {9, 4, 7}));
    EXPECT_LT(player.GetPosition(), 5000);
}

TEST_F(RPlayerTest, ANewLocationSuppressesTheOldClipsStopAndClose)
{
    platform::setExtraMediaOptions({{"ao", "null"}});
    TRPlayer &player = make();
    player.SetUrl(mediaFiles().longWav);
    ASSERT_TRUE(waitForState(7));
    states_.clear();
    player.SetUrl(server_.url("/tone.wav"));
    ASSERT_TRUE(waitForState(9));
    EXPECT_EQ(states_.front(), 9);
}

TEST_F(RPlayerTest, LiveStreamTitlesReachTheEngine)
{
    IcyStreamOptions icy;
    icy.mp3 = mediaFiles().plainMp3Bytes;
    server_.on("/live", icyStream(icy));
    TRPlayer &player = make();
    player.SetUrl(server_.url("/live"));
    ASSERT_TRUE(waitForState(7));
    ASSERT_TRUE(waitFor([&] { return icyTitleNumber(player.Title) >= 2; })) << player.Title;
    EXPECT_FALSE(player.CanPause());
    EXPECT_GT(player.GetBitRate(), 100000);
    player.Stop();
    ASSERT_TRUE(waitForState(5));
}

} // namespace
} // namespace ferlio::test
