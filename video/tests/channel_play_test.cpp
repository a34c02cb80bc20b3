// Channels from the tables played through the video window on real libmpv: the location walk,
// failover, replays and what a user channel learns.

#include <functional>

#include "foundation/log.h"
#include "playback/engines/wm_player.h"
#include "video/tests/video_fixture.h"

namespace ferlio::test {
namespace {

using ChannelPlayTest = VideoTest;

// The number of a Speed text "<n>K" (mpv measures the rate: 127 or 128 for a 128 kbit/s stream); -1
// for any other text.
int kbps(const std::string &speed)
{
    int n = -1, used = 0;
    // %n stores how many characters were read but does not add to the result of sscanf. "128Kx"
    // leaves used at 4 against a length of 5, and "128" leaves it at its initial 0, so both give
    // -1.
    if (std::sscanf(speed.c_str(), "%dK%n", &n, &used) != 1 || used != static_cast<int>(speed.size()))
        return -1;
    return n;
}

// Follows one failover to its end: the first location fails, the second plays, and LearnChannel
// then writes the level, the rate and the new order to the table.
TEST_F(ChannelPlayTest, UserChannelPlaysAndLearnsValiditySpeedAndWorkingLocation)
{
    writeTable(false, {{100001, "Live One", "2", "", dead(1) + "||" + url("/live.mp3")}});
    playback_->SetSoundEnabled(true);
    playback_->PlayChannel(100001);
    ASSERT_TRUE(playing());
    EXPECT_EQ(playback_->State().ChannelID, 100001);
    EXPECT_NE(dynamic_cast<TWMPlayer *>(playback_->Engine()), nullptr);
    EXPECT_EQ(host_.lastState(), "Playing");
    // The second entry played, but the title says 1 because LearnChannel had moved it to the front
    // before the title was made.
    EXPECT_EQ(host_.radioName, "Live One(1)");
    EXPECT_EQ(host_.trayInterval, 100);
    EXPECT_TRUE(host_.trayAnimate);
    EXPECT_EQ(host_.trim, 1);
    // The dead first location failed with the error sound, then the second played.
    using Names = std::vector<std::string>;
    // Each of the two starts brings a waiting sound, and the failure between them the error sound.
    EXPECT_EQ(promptSounds(), (Names {"waiting.wav", "error.wav", "waiting.wav"}));
    EXPECT_FALSE(playback_->PromptSoundPlaying());
    EXPECT_FALSE(video_->isVisible()); // sound only

    Stored stored = readRecord(100001);
    EXPECT_EQ(stored.VValidity, "4");
    // Accepts 112 to 144, since the rate is measured. A text of another form gives -1 and fails as
    // well.
    EXPECT_NEAR(kbps(stored.VSpeed), 128, 16);
    EXPECT_EQ(stored.VStreamURL, url("/live.mp3") + "||" + dead(1));
    EXPECT_EQ(stored.VRadioName, "Live One");
    EXPECT_EQ(playback_->State().UrlIndex, 0);
}

// Uses id 100000, the highest one that must not be written, once for a channel that plays after a
// failover and once for a channel that fails completely. Comparing the file's bytes covers both
// LearnChannel and FlagChannelBad.
TEST_F(ChannelPlayTest, SystemChannelIsReadFromTheEncipheredTableAndNeverWritten)
{
    writeTable(true,
               {{100000, "Sys", "", "", dead(1) + "||" + url("/live.mp3")}, {5, "Dead", "", "", dead(2)}});
    std::string before = fileBytes(GetSysDataFile());
    playback_->PlayChannel(100000);
    ASSERT_TRUE(playing());
    // The number stays 2 here: for a system channel the working location is not moved to the
    // front.
    EXPECT_EQ(host_.radioName, "Sys(2)");
    playback_->PlayChannel(5);
    ASSERT_TRUE(stopped());
    // The stopped display comes before DoReconnect puts the index back, so the final state is
    // waited for.
    EXPECT_TRUE(waitFor([&] { return playback_->State().UrlIndex == 0 && state() == psEngineError; }));
    EXPECT_EQ(fileBytes(GetSysDataFile()), before);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(GetUserDataFile())));
}

TEST_F(ChannelPlayTest, AllLocationsFailedMarksAUserChannelBadWithoutReplay)
{
    writeTable(false, {{100002, "Gone", "", "4", dead(1) + "||" + dead(2) + "||" + dead(3)}});
    playback_->SetSoundEnabled(true);
    std::vector<int> tried;
    playback_->PlayChannel(100002);
    // The grade is written at the end of the walk, after the last error sound, so waiting for it
    // means that the three locations have been tried.
    ASSERT_TRUE(waitFor([&] { return readRecord(100002).VValidity == "1"; }));
    EXPECT_EQ(server_.requestCount("/dead1.mp3") > 0, true);
    EXPECT_EQ(server_.requestCount("/dead2.mp3") > 0, true);
    EXPECT_EQ(server_.requestCount("/dead3.mp3") > 0, true);
    EXPECT_EQ(playback_->State().UrlIndex, 0);
    // The reconnection settings do not matter here: DoReconnect starts no countdown while
    // HasPlayed is false.
    EXPECT_EQ(playback_->GetRetryCountdown(), 0); // it never played
    using Names = std::vector<std::string>;
    EXPECT_EQ(promptSounds(),
              (Names {"waiting.wav", "error.wav", "waiting.wav", "error.wav", "waiting.wav", "error.wav"}));
    EXPECT_EQ(host_.lastState(), "Stopped");
    // Failures change the grade but not the order of the locations.
    EXPECT_EQ(readRecord(100002).VStreamURL, dead(1) + "||" + dead(2) + "||" + dead(3));
}

// A location of the form stream->page is played by the web page engine. Code '2' for the stream
// becomes engine code '5', and the channel still learns its level as with a direct stream.
TEST_F(ChannelPlayTest, StreamAndPagePairPlaysThroughThePage)
{
    // The page plays the stream itself, in a Windows Media object.
    const std::string page = "<html><body><object classid=\"clsid:6BF52A52-394A-11D3-B153-00C04F79FAA6\">"
                             "<param name=\"URL\" value=\"" +
                             url("/live.mp3") + "\"></object></body></html>";
    server_.on("/player.html", HttpTestServer::file(page, "text/html"));
    writeTable(false, {{100005, "Paged", "2", "", url("/live.mp3") + "->" + url("/player.html")}});
    playback_->PlayChannel(100005);
    ASSERT_TRUE(playing());
    EXPECT_EQ(playback_->State().EngineFormat, '5');
    EXPECT_EQ(server_.requestCount("/player.html"), 1);
    EXPECT_EQ(readRecord(100005).VValidity, "4");
}

// Empty entries must neither be played nor stall the walk. The three separators in the first case
// leave two empty entries between the dead location and the live one; the second case needs
// FirstLocation to start at index 1.
TEST_F(ChannelPlayTest, EmptyEntriesAreSkippedInTheWalk)
{
    struct Case {
        const char *name;
        std::string urls;
        bool plays;
    } cases[] = {
        {"empty entries in the middle", dead(1) + "||||||" + url("/live.mp3"), true},
        {"empty first entry", "||" + url("/live.mp3"), true},
        {"trailing separator", dead(1) + "||", false},
    };
    int id = 100010;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an id of its own, from 100011 on, so a grade read back belongs to the
        // channel under test.
        writeTable(false, {{++id, "Gaps", "", "", c.urls}});
        host_.indicators.clear();
        playback_->PlayChannel(id);
        if (c.plays) {
            ASSERT_TRUE(playing());
        } else {
            // The walk steps past the empty last entry, finds the list used up and flags the
            // channel as bad.
            ASSERT_TRUE(waitFor([&] { return readRecord(id).VValidity == "1"; }));
            EXPECT_EQ(host_.lastIndicator(), piStopped);
        }
        playback_->StopPlay();
    }
}

// Serves a stream that the server breaks off after 40000 bytes, as the single location of a user
// channel. With no other location to try, each drop leads DoReconnect straight to the decision
// about a replay.
class DroppingStreamTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        IcyStreamOptions dropping;
        dropping.mp3 = mediaFiles().plainMp3Bytes;
        dropping.dropAfterBytes = 40000;
        server_.on("/drop.mp3", icyStream(dropping));
        writeTable(false, {{100020, "Dropping", "2", "", url("/drop.mp3")}});
    }
    int requests() const { return server_.requestCount("/drop.mp3"); }
};

// With a limit of 2 the stream is requested three times: the first play and two replays.
// RetryCount is 0 at the first drop, 1 at the second and 2 at the third, where it no longer lies
// below the limit.
TEST_F(DroppingStreamTest, APlayedChannelIsReplayedAfterTheDelayAtMostRetryNumTimes)
{
    host_.reconnection = {.Reconnect = true, .RetryNum = 2, .RetryDelay = 1};
    playback_->PlayChannel(100020);
    ASSERT_TRUE(playing());
    for (int retry = 1; retry <= 2; ++retry) {
        SCOPED_TRACE(retry);
        // Both conditions are needed: the count alone rises as soon as the replay is started,
        // before anything plays.
        ASSERT_TRUE(waitFor(
            [&] { return playback_->GetRetryCount() == retry && host_.lastIndicator() == piPlaying; }));
        EXPECT_EQ(requests(), retry + 1);
        EXPECT_NE(std::find(host_.countdowns.begin(), host_.countdowns.end(), 1), host_.countdowns.end());
    }
    // The third drop after playing schedules nothing more.
    ASSERT_TRUE(stopped());
    EXPECT_EQ(playback_->GetRetryCountdown(), 0);
    // Ticks by hand show that a countdown of 0 starts nothing, even though the channel has played.
    playback_->tmrCheckTimer();
    playback_->tmrCheckTimer();
    EXPECT_EQ(requests(), 3);
    // The last drop flagged the channel as bad, although each play before it had written a better
    // level.
    EXPECT_EQ(readRecord(100020).VValidity, "1");
}

TEST_F(DroppingStreamTest, AUserStopDuringTheCountdownCancelsTheReplay)
{
    // No limit on replays and a countdown far longer than the test, so nothing but the user's stop
    // can prevent the replay.
    host_.reconnection = {.Reconnect = true, .RetryNum = 0, .RetryDelay = 1000};
    playback_->PlayChannel(100020);
    ASSERT_TRUE(playing());
    ASSERT_TRUE(waitFor([&] { return playback_->GetRetryCountdown() > 0; }));
    EXPECT_EQ(host_.lastState(), "Stopped");
    playback_->StopPlay();
    EXPECT_EQ(playback_->GetRetryCountdown(), 0);
    EXPECT_EQ(host_.countdowns.back(), 0);
    // A tick that still found a countdown would lower it; after StopPlay there is none, and the
    // request count stays at 1.
    for (int i = 0; i < 3; ++i)
        playback_->tmrCheckTimer();
    EXPECT_EQ(requests(), 1);
}

// The two ways to turn replays off act at different places: Reconnect false fails the test in
// DoReconnect, while a delay of 0 passes it but leaves a countdown on which tmrCheckTimer does not
// act.
TEST_F(DroppingStreamTest, NoReplayWithoutReconnectOrWithoutDelay)
{
    struct Case {
        const char *name;
        ReconnectSettings settings;
    } cases[] = {
        {"reconnect off", {.Reconnect = false, .RetryNum = 0, .RetryDelay = 1}},
        {"delay 0", {.Reconnect = true, .RetryNum = 0, .RetryDelay = 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host_.reconnection = c.settings;
        host_.indicators.clear();
        // The request count runs on across the cases, so each one compares with its own start.
        int before = requests();
        playback_->PlayChannel(100020);
        ASSERT_TRUE(playing());
        ASSERT_TRUE(stopped());
        EXPECT_EQ(playback_->GetRetryCountdown(), 0);
        for (int i = 0; i < 3; ++i)
            playback_->tmrCheckTimer();
        EXPECT_EQ(requests(), before + 1);
    }
}

// Checks the edges of the levels: 9 seconds still gives "4", 10 to 29 give "3" and 30 gives "2".
// The last case starts at 23:59:40 and plays at 00:00:10, which must count as 30 seconds and not
// as a negative time.
TEST_F(ChannelPlayTest, ConnectTimeGradesTheValidity)
{
    struct Case {
        const char *name;
        platform::DateTime start;
        int seconds;
        const char *validity;
    } cases[] = {
        {"9 s", 46000.5, 9, "4"},
        {"10 s", 46000.5, 10, "3"},
        {"29 s", 46000.5, 29, "3"},
        {"30 s", 46000.5, 30, "2"},
        {"across midnight, 30 s", 46000.0 + 86380.0 / 86400, 30, "2"},
    };
    int id = 100030;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeTable(false, {{++id, "Timed", "2", "", url("/live.mp3")}});
        int calls = 0;
        // The first reading gives the start of connecting and the later ones the moment of
        // playing, so the measured time does not depend on how fast the test runs.
        playback_->Now = [&] { return c.start + (calls++ == 0 ? 0.0 : c.seconds / 86400.0); };
        host_.indicators.clear();
        playback_->PlayChannel(id);
        ASSERT_TRUE(playing());
        EXPECT_EQ(readRecord(id).VValidity, c.validity);
        playback_->StopPlay();
    }
}

// The second location would play, but a free list does not fail over: DoReconnect returns at once
// for ChannelID 0. No error sound follows either, so ShowStopped itself has to end the looping
// waiting sound.
TEST_F(ChannelPlayTest, FreeListThatFailsStaysStoppedAndStopsTheWaitingSound)
{
    playback_->SetSoundEnabled(true);
    playback_->PlayUrls(dead(1) + "\r\n" + url("/live.mp3"), "Free", '2');
    EXPECT_EQ(promptSounds(), std::vector<std::string> {"waiting.wav"});
    ASSERT_TRUE(stopped());
    EXPECT_FALSE(playback_->PromptSoundPlaying());
    EXPECT_EQ(playback_->State().UrlIndex, 0);
    for (int i = 0; i < 3; ++i)
        playback_->tmrCheckTimer();
    EXPECT_EQ(server_.requestCount("/live.mp3"), 0);
    // No hints means that PlayNext did not ask the playlist window for another entry.
    EXPECT_TRUE(host_.nextHints.empty());
    EXPECT_EQ(playback_->GetCurUrlText(), "2," + dead(1));
}

// The empty name given here is replaced by the title the media carries, and the rate goes into the
// record, as there is no table entry to take them from.
TEST_F(ChannelPlayTest, FreeListTakesTheMediaInformation)
{
    playback_->PlayUrls(url("/live.mp3"), "", '0');
    ASSERT_TRUE(playing());
    EXPECT_EQ(playback_->State().ChannelID, 0);
    EXPECT_NEAR(kbps(playback_->Record().VSpeed), 128, 16);
    EXPECT_FALSE(playback_->GetCurTitle().empty());
    EXPECT_EQ(playback_->GetCurUrlText(), "0," + url("/live.mp3"));
}

TEST_F(ChannelPlayTest, MusicEntriesMoveOnAndNeverRetry)
{
    const std::string garbage = appDir() + "garbage.mp3";
    writeBytes(garbage, mediaFiles().garbage);
    const std::string song = appDir() + "song.mp3";
    writeBytes(song, mediaFiles().mp3Bytes);
    host_.music = {garbage, song};
    host_.musicIndex = 0;
    // Settings that would replay a channel without limit, to show that music entries do not use
    // them: the failure of the first file leads to the next entry and leaves the countdown at 0.
    host_.reconnection = {.Reconnect = true, .RetryNum = 0, .RetryDelay = 1};
    playback_->PlayListItem();
    EXPECT_EQ(playback_->State().ChannelID, -1);
    ASSERT_TRUE(playing());
    EXPECT_EQ(host_.musicIndex, 1);
    EXPECT_EQ(host_.nextHints, std::vector<int> {-1});
    EXPECT_EQ(playback_->GetRetryCountdown(), 0);
    EXPECT_EQ(playback_->Engine()->Url, song);
    // Title and media information of a local file.
    ASSERT_TRUE(waitFor([&] { return host_.radioName.find("Test Title(") == 0; }));
    EXPECT_NE(host_.radioHint.find("Author:Test Artist"), std::string::npos);
    playback_->StopPlay();
}

// Starts in the middle of the list, at b, so that the round has to wrap from c to a. Each of the
// three failures asks once for the next entry; then the walk ends as stopped, where otherwise it
// would circle forever.
TEST_F(ChannelPlayTest, MusicListWhereNothingPlaysStopsAfterOneRound)
{
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        writeBytes(appDir() + name, mediaFiles().garbage);
    host_.music = {appDir() + "a.mp3", appDir() + "b.mp3", appDir() + "c.mp3"};
    host_.musicIndex = 1;
    playback_->PlayListItem();
    ASSERT_TRUE(waitFor([&] { return playback_->IsUserStopped(); }));
    EXPECT_EQ(host_.nextHints.size(), 3u);
    EXPECT_EQ(host_.lastState(), "Stopped");
    // A new command from the user tries again.
    host_.nextHints.clear();
    // The files that failed in the first round must not count against a new command, so another
    // full round of three requests follows.
    playback_->PlayListItem();
    ASSERT_TRUE(waitFor([&] { return host_.nextHints.size() == 3; }));
}

TEST_F(ChannelPlayTest, MusicListLocationPlays)
{
    host_.music = {url("/live.mp3")};
    host_.musicIndex = 0;
    playback_->PlayListItem();
    ASSERT_TRUE(playing());
    EXPECT_EQ(playback_->State().ChannelID, -1);
    EXPECT_EQ(playback_->Engine()->Url, url("/live.mp3"));
}

// A missing file is noticed before an engine is made. The title is the file name without folder
// and extension, and the hint keeps the full path.
TEST_F(ChannelPlayTest, MissingMusicFileShowsItsNameAndStops)
{
    host_.music = {"/no/such/folder/My Song.mp3"};
    host_.musicIndex = 0;
    playback_->PlayListItem();
    EXPECT_EQ(host_.radioName, "My Song");
    EXPECT_EQ(host_.radioHint, "/no/such/folder/My Song.mp3");
    EXPECT_TRUE(playback_->IsUserStopped());
    EXPECT_EQ(host_.lastState(), "Stopped");
    EXPECT_EQ(playback_->Engine(), nullptr);
}

TEST_F(ChannelPlayTest, BadInputEndsStoppedWithALogLineAndNoTableDamage)
{
    std::string longLocation = url("/" + std::string(10000, 'a') + ".mp3");
    // Gives 1000 entries in which "x" and an empty one alternate, so the walk has 500 locations to
    // fail on and as many gaps to skip.
    std::string manyDead;
    for (int i = 0; i < 1000; ++i)
        manyDead += (i ? "||" : "") + std::string(i % 2 ? "" : "x");
    writeTable(false, {{100050, "Empty", "", "", ""},
                       {100051, "Garbage", "", "", "\x01\x02 %%% not a location"},
                       {100052, "Long", "", "", longLocation},
                       {100053, "Many", "2", "", manyDead},
                       {100054, "Stall", "2", "", url("/stalled.mp3")}});
    // The short network timeout ends the case where the server sends headers and then nothing; the
    // null output plays without a sound device.
    platform::setExtraMediaOptions({{"ao", "null"}, {"network-timeout", "2"}});
    const std::string log = LogFileName();
    struct Case {
        const char *name;
        int id;
        bool starts;
    } cases[] = {
        {"no such id", 100099, false},       {"empty StreamURL", 100050, false},
        {"garbage StreamURL", 100051, true}, {"10 000 characters", 100052, true},
        {"1 000 entries", 100053, true},     {"stall after headers", 100054, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string userTable = fileBytes(GetUserDataFile());
        std::string logBefore = fileBytes(log);
        host_.indicators.clear();
        // Choosing 7 first gives a known state: a start that is refused must leave that id in
        // place, and one that begins must replace it.
        playback_->SelectChannel(7);
        playback_->PlayChannel(c.id);
        if (!c.starts) {
            EXPECT_EQ(playback_->State().ChannelID, 7);
            EXPECT_NE(fileBytes(log).size(), logBefore.size());
            EXPECT_EQ(fileBytes(GetUserDataFile()), userTable);
            continue;
        }
        EXPECT_EQ(playback_->State().ChannelID, c.id);
        // The wait gets a limit of its own because hundreds of entries fail one after another and
        // the stalled location has to run into its timeout.
        ASSERT_TRUE(waitFor([&] { return readRecord(c.id).VValidity == "1"; }, 40000));
        EXPECT_EQ(host_.lastIndicator(), piStopped);
        EXPECT_NE(fileBytes(log).size(), logBefore.size());
        playback_->StopPlay();
    }
}

// A channel that has nothing to play must be refused before any part of the state changes, whether
// the earlier choice was merely set or already playing. Otherwise the id of one source could end
// up with the locations of another.
TEST_F(ChannelPlayTest, AChannelWithoutALocationLeavesWhatWasChosenWhole)
{
    writeTable(false, {{100060, "Live", "2", "", url("/live.mp3")}, {100061, "Empty", "", "", ""}});
    struct Case {
        const char *name;
        std::function<void()> choose;
    } cases[] = {
        {"a free list", [&] { playback_->SetUrlText("2," + url("/live.mp3")); }},
        {"a playing channel", [&] { playback_->PlayChannel(100060); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        // A copy, not a reference, or the comparisons below would compare the state with itself.
        const TPlaybackState chosen = playback_->State();
        const std::string saved = playback_->GetCurUrlText();
        const std::string title = playback_->GetCurTitle();
        playback_->PlayChannel(100061);
        EXPECT_EQ(playback_->State().ChannelID, chosen.ChannelID);
        EXPECT_EQ(playback_->State().UrlList, chosen.UrlList);
        EXPECT_EQ(playback_->State().UrlIndex, chosen.UrlIndex);
        EXPECT_EQ(playback_->State().StreamFormat, chosen.StreamFormat);
        EXPECT_EQ(playback_->GetCurUrlText(), saved);
        EXPECT_EQ(playback_->GetCurTitle(), title);
        playback_->StopPlay();
    }
}

} // namespace
} // namespace ferlio::test
