// What each play state and timer tick shows in the main window, and the sound and seek commands.
// An engine of fixed answers stands in where a display depends on exact numbers (bit rates,
// buffering percentages, positions) that a real stream cannot be made to give.

#include "video/tests/video_fixture.h"

namespace ferlio::test {
namespace {

// Queries are answered from fields and commands are stored or counted. None of the overrides posts
// a state, so a test moves the controller on by calling deliver.
class FixedEngine : public TPlayer {
public:
    using TPlayer::TPlayer;
    void SetBalance(int balance) override { Balance = balance; }
    void SetVolume(int volume) override { Volume = volume; }
    void SetMute(bool mute) override { Mute = mute; }
    int GetPosition() override { return position; }
    void SetPosition(int positionMs) override { seekedTo = positionMs; }
    void SetUrl(const std::string &location) override
    {
        Url = location;
        ++starts;
    }
    int GetBitRate() override { return bitRate; }
    int GetBufferingProgress() override { return buffering; }
    int GetClipHeight() override { return 0; }
    int GetClipWidth() override { return 0; }
    bool GetFullScreen() override { return false; }
    void SetFullScreen(bool) override {}
    bool CanPause() override { return canPause; }
    void Play() override { ++plays; }
    void Pause() override { ++pauses; }
    void Stop() override { ++stops; }
    void Next() override {}
    void Previous() override {}
    bool IsAvailable() override { return available; }
    bool HasVideo() override { return false; }

    // seekedTo starts at -1 because 0 is a real position; -1 therefore proves that no seek reached
    // the engine.
    int position = 0, seekedTo = -1, bitRate = 0, buffering = 0, starts = 0, plays = 0, pauses = 0, stops = 0;
    bool canPause = false, available = true;
};

class StateDisplayTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // Must be set before PlayUrls, which obtains its engine here. The factory ignores the
        // format character and returns a FixedEngine for any format, which is what makes the
        // static_cast below valid.
        playback_->CreateEngine = [](char, QWidget *panel) { return std::make_unique<FixedEngine>(panel); };
        playback_->PlayUrls("http://127.0.0.1:1/a.mp3", "Station", '2');
        engine_ = static_cast<FixedEngine *>(playback_->Engine());
    }
    // Delivers a state as the engine would.
    void deliver(int state)
    {
        // The state reaches the controller through the event loop, so the events are processed
        // here and callers can check the host as soon as deliver returns.
        engine_->PostState(state);
        QCoreApplication::processEvents();
    }

    // Borrowed: the factory hands ownership to the controller. A test that makes the controller
    // build another engine has to fetch the pointer again.
    FixedEngine *engine_ = nullptr;
};

TEST_F(StateDisplayTest, EachStateShowsItsTextIndicatorAndTray)
{
    struct Case {
        int state;
        const char *text;
        int indicator;
        bool trayAnimate;
        int trayInterval;
    } cases[] = {
        {psWaiting, "Waiting...", -1, false, 0},
        {psOpening, "Opening...", piOpening, false, 0},
        {psConnecting, "Connecting...", piOpening, true, 700},
        {psBuffering, "Buffering", piOpening, true, 300},
        {psPaused, "Paused", piPaused, false, 0},
        {psPlaying, "Playing", piPlaying, true, 100},
        {psPageError, "Stopped", piStopped, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // Without this reset a row could pass on what the row before it left behind. It also gives
        // -1 its meaning for psWaiting: that state draws no indicator at all.
        host_.indicators.clear();
        host_.stateTexts.clear();
        host_.trayAnimate = false;
        host_.trayInterval = 0;
        deliver(c.state);
        EXPECT_EQ(host_.lastState(), c.text);
        EXPECT_EQ(host_.lastIndicator(), c.indicator);
        EXPECT_EQ(host_.trayAnimate, c.trayAnimate);
        EXPECT_EQ(host_.trayInterval, c.trayInterval);
    }
}

TEST_F(StateDisplayTest, InfoBarCountdownIsShortened)
{
    // Connecting turns a running 5 into 30 but leaves 0 alone. Buffering and playing set values
    // below 60 to 2, so 59 drops and 1 rises, while 60 stays as it is.
    struct Case {
        int state, before, after;
    } cases[] = {
        {psConnecting, 5, 30}, {psConnecting, 0, 0}, {psBuffering, 1, 2}, {psBuffering, 59, 2},
        {psBuffering, 60, 60}, {psPlaying, 3, 2},    {psPlaying, 2, 2},   {psPlaying, 60, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.before));
        host_.infoBar = c.before;
        deliver(c.state);
        EXPECT_EQ(host_.infoBar, c.after);
    }
}

TEST_F(StateDisplayTest, TimerShowsElapsedProgressBitRateAndBuffering)
{
    deliver(psPlaying);
    struct Case {
        int bitRate;
        // The rate is divided by 1000 and cut to a whole number: 999 gives 0 and 128000 gives 128.
        // A rate of 0 means unknown and shows an empty text instead of "0 Kbps".
        const char *speed;
    } rates[] = {{999, "0 Kbps"}, {0, ""}, {128000, "128 Kbps"}};
    // 3723000 ms are 3723 seconds, or 1 hour, 2 minutes and 3 seconds, and exactly half of the
    // duration, hence a progress of 0.5.
    engine_->position = 3723000;
    engine_->Duration = 7446000;
    for (const Case &c : rates) {
        SCOPED_TRACE(c.bitRate);
        engine_->bitRate = c.bitRate;
        playback_->tmrCheckTimer();
        EXPECT_EQ(host_.speed, c.speed);
        EXPECT_EQ(host_.elapsed, "01:02:03");
        EXPECT_DOUBLE_EQ(host_.progress, 0.5);
    }
    // Nothing while the slide is dragged or the main window hidden.
    host_.elapsed.clear();
    playback_->SetSeekDragging(true);
    playback_->tmrCheckTimer();
    // Dragging ends before the window is hidden, so each condition has to suppress the display by
    // itself.
    playback_->SetSeekDragging(false);
    host_.mainShown = false;
    playback_->tmrCheckTimer();
    EXPECT_EQ(host_.elapsed, "");
    host_.mainShown = true;

    deliver(psBuffering);
    struct Buffering {
        int percent;
        const char *text;
    } levels[] = {{0, "Buffering"}, {100, "Buffering"}, {42, "Buffering(42%)"}};
    for (const Buffering &b : levels) {
        SCOPED_TRACE(b.percent);
        // Put back to the plain text for each level, since 0 and 100 must add no percentage and 42
        // must.
        host_.stateTexts = {"Buffering"};
        engine_->buffering = b.percent;
        playback_->tmrCheckTimer();
        EXPECT_EQ(host_.lastState(), b.text);
    }
}

TEST_F(StateDisplayTest, SeekShowsTimeWhileDraggingAndSeeksOtherwise)
{
    // Half of 200000 ms is 100 seconds, shown as 00:01:40 while dragging without touching the
    // engine. Once the slide is released, a quarter seeks to 50000 ms.
    engine_->Duration = 200000;
    EXPECT_TRUE(playback_->CanSeek());
    playback_->SetSeekDragging(true);
    playback_->SeekTo(0.5);
    EXPECT_EQ(host_.elapsedDigits, "00:01:40");
    EXPECT_EQ(engine_->seekedTo, -1);
    playback_->SetSeekDragging(false);
    playback_->SeekTo(0.25);
    EXPECT_EQ(engine_->seekedTo, 50000);
    // Without a duration a fraction cannot be turned into a position, so seeking is refused.
    engine_->Duration = 0;
    EXPECT_FALSE(playback_->CanSeek());
}

TEST_F(StateDisplayTest, PlayPausePausesResumesOrPlays)
{
    engine_->canPause = true;
    playback_->PlayPause();
    EXPECT_EQ(engine_->pauses, 1);
    // With pausing off, the paused state leads to Play on the same engine. After psStopped the
    // location is handed over again instead, which shows in starts.
    engine_->canPause = false;
    deliver(psPaused);
    playback_->PlayPause();
    EXPECT_EQ(engine_->plays, 1);
    deliver(psStopped);
    int starts = engine_->starts;
    playback_->PlayPause();
    EXPECT_EQ(engine_->starts, starts + 1);
}

TEST_F(StateDisplayTest, SoundSettingsAreKeptAndHandedOn)
{
    // Volume is limited to 0 to 100: 150 becomes 100 and -5 becomes 0. The limited value is also
    // what the engine receives.
    playback_->SetVolume(150);
    EXPECT_EQ(playback_->GetVolume(), 100);
    playback_->SetVolume(-5);
    EXPECT_EQ(engine_->Volume, 0);
    playback_->SetMute(true);
    playback_->SetBalance(-30);
    EXPECT_TRUE(engine_->Mute);
    EXPECT_EQ(engine_->Balance, -30);
    // A new location must start with the volume and mute already chosen, not with defaults.
    playback_->PlayUrls("http://127.0.0.1:1/b.mp3", "", '2');
    EXPECT_EQ(engine_->Volume, 0);
    EXPECT_TRUE(engine_->Mute);
}

TEST_F(StateDisplayTest, StopPlayShowsStoppedAndStopsTheEngine)
{
    // Playing comes first so that the tray animation is running and StopPlay has something to
    // switch off.
    deliver(psPlaying);
    playback_->StopPlay();
    EXPECT_EQ(engine_->stops, 1);
    EXPECT_FALSE(playback_->tmrCheck->isActive());
    EXPECT_EQ(host_.lastState(), "Stopped");
    EXPECT_EQ(host_.speed, "");
    EXPECT_EQ(host_.elapsed, "00:00:00");
    EXPECT_EQ(host_.progress, 0);
    EXPECT_EQ(host_.lastIndicator(), piStopped);
    EXPECT_FALSE(host_.trayAnimate);
    EXPECT_EQ(host_.trim, 1);
    // The engine's own stopped state after a user stop starts nothing.
    int starts = engine_->starts;
    deliver(psStopped);
    EXPECT_EQ(engine_->starts, starts);
}

TEST_F(StateDisplayTest, UnavailableEngineGetsNoLocationAndNoTimer)
{
    // SetUp has already played with '2'; asking for '1' below makes the controller build a new
    // engine through this factory. engine_ is not used after that, and the new engine is fetched
    // from the controller.
    playback_->CreateEngine = [](char, QWidget *panel) {
        auto engine = std::make_unique<FixedEngine>(panel);
        engine->available = false;
        return engine;
    };
    playback_->PlayUrls("http://127.0.0.1:1/c.rm", "", '1');
    auto *engine = static_cast<FixedEngine *>(playback_->Engine());
    EXPECT_EQ(engine->starts, 0);
    EXPECT_FALSE(playback_->tmrCheck->isActive());
}

TEST_F(StateDisplayTest, ShowInstanceRaisesTheMainWindowLater)
{
    video_->PostShowInstance();
    // Still 0 right after the call, because the request is posted; the raise happens once waitFor
    // lets the event loop run.
    EXPECT_EQ(host_.raised, 0);
    ASSERT_TRUE(waitFor([&] { return host_.raised == 1; }));
}

} // namespace
} // namespace ferlio::test
