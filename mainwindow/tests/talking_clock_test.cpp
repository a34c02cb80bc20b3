#include "foundation/app_paths.h"
#include "mainwindow/program_clock.h"
#include "mainwindow/talking_clock.h"
#include "platform/audio/pulse_capture.h"

#include "recording/tests/sound_test_support.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace ferlio;
using namespace ferlio::testing;

DateTime at(int hour, int minute, int second = 0)
{
    return platform::encodeDateTime({2026, 12, 14, hour, minute, second, 0});
}

std::vector<std::string> names(std::initializer_list<const char *> list)
{
    std::vector<std::string> result;
    for (const char *name : list)
        result.push_back(std::string(name) + ".wav");
    return result;
}

TEST(TalkingClockFiles, HoursAndMinutesAreSpokenDigitByDigit)
{
    const struct {
        int hour, minute;
        std::vector<std::string> files;
    } cases[] = {
        {13, 5, names({"now", "10", "3", "hour", "0", "5", "minute"})},
        {20, 30, names({"now", "2", "10", "hour", "3", "10", "minute"})},
        {7, 0, names({"now", "7", "hour", "just"})},
        {0, 0, names({"now", "0", "hour", "just"})},
        {12, 0, names({"now", "10", "2", "hour", "just"})},
        {10, 10, names({"now", "10", "hour", "10", "minute"})},
        {21, 1, names({"now", "2", "10", "1", "hour", "0", "1", "minute"})},
        {0, 15, names({"now", "0", "hour", "10", "5", "minute"})},
        {23, 59, names({"now", "2", "10", "3", "hour", "5", "10", "9", "minute"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        EXPECT_EQ(TalkingClockFiles(c.hour, c.minute), c.files);
    }
}

class TalkingClockTest : public ::testing::Test {
protected:
    TalkingClockTest()
    {
        SetAppPathForTesting(root);
        SetCurLanguage("eng");
    }
    ~TalkingClockTest() override { SetCurLanguage("eng"); }

    void sound(const std::string &language, const std::string &name, const std::string &bytes = "x")
    {
        std::filesystem::create_directories(root + "Sound/" + language);
        writeBytes(root + "Sound/" + language + "/" + name, bytes);
    }

    // Runs a talking clock with a player that notes the files, until its end handler ran.
    std::vector<std::string> speak(DateTime now, TTalkingClock::Player play = {})
    {
        std::vector<std::string> played;
        std::mutex mutex;
        bool done = false;
        TTalkingClock::Start(
            now, [&] { done = true; },
            [&](const std::string &file) {
                {
                    std::lock_guard lock(mutex);
                    played.push_back(file.substr(root.size()));
                }
                if (play)
                    play(file);
            });
        EXPECT_TRUE(pumpUntil([&] { return done; }, 60000));
        return played;
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
};

TEST_F(TalkingClockTest, MissingFilesComeFromTheChsFolderAndFilesMissingThereAreSkipped)
{
    for (const char *name : {"now.wav", "10.wav", "2.wav", "hour.wav", "just.wav"})
        sound("chs", name);
    sound("eng", "now.wav");
    sound("eng", "Hour.wav");
    EXPECT_EQ(speak(at(12, 0)),
              (std::vector<std::string> {"Sound/eng/now.wav", "Sound/chs/10.wav", "Sound/chs/2.wav",
                                         "Sound/eng/Hour.wav", "Sound/chs/just.wav"}));
}

TEST_F(TalkingClockTest, TheTimeIsTakenOnceWhenItStarts)
{
    for (const char *name :
         {"now.wav", "10.wav", "3.wav", "5.wav", "9.wav", "hour.wav", "minute.wav", "just.wav"})
        sound("eng", name);
    TManualClock clock(at(13, 59, 58));
    // The clock moves past the hour while the files play: the minutes still belong to 13:59.
    const std::vector<std::string> played =
        speak(clock.Now(), [&](const std::string &) { clock.AdvanceSeconds(1); });
    EXPECT_EQ(played, (std::vector<std::string> {"Sound/eng/now.wav", "Sound/eng/10.wav", "Sound/eng/3.wav",
                                                 "Sound/eng/hour.wav", "Sound/eng/5.wav", "Sound/eng/10.wav",
                                                 "Sound/eng/9.wav", "Sound/eng/minute.wav"}));
}

// Every file is a tone of 0.25 s followed by 0.25 s of silence, so that the files can be counted
// in what the output carried.
TEST_F(TalkingClockTest, SpeaksThroughTheSoundServer)
{
    REQUIRE_SOUND_SERVER();
    PrivateOutput output;
    ASSERT_TRUE(output.made());
    const std::vector<std::int16_t> tone = sineSamples(44100, 2, 0.25, 660, 0.5);
    std::vector<std::int16_t> file = tone;
    file.resize(tone.size() * 2, 0);
    const std::string wav = canonicalWav(44100, 2, 16, samplesAsBytes(file));
    for (const char *name : {"now.wav", "10.wav", "3.wav", "hour.wav", "0.wav", "5.wav", "minute.wav"})
        sound("eng", name, wav);

    platform::PulseCapture capture;
    std::string error;
    ASSERT_TRUE(capture.start(output.monitor(), {44100, 16, 2}, 4410 * 4, nullptr, error)) << error;
    const std::vector<std::string> played =
        speak(at(13, 5), [](const std::string &file) { EXPECT_TRUE(PlayWavFileAndWait(file)); });
    capture.stop();
    EXPECT_EQ(played.size(), 7u);

    std::vector<std::int16_t> heard;
    for (const auto &buffer : capture.takeBuffers()) {
        const auto *samples = reinterpret_cast<const std::int16_t *>(buffer.data());
        heard.insert(heard.end(), samples, samples + buffer.size() / 2);
    }
    // Count the bursts of sound in steps of 10 ms. The files are a quarter second apart; a shorter
    // gap is the loaded machine's hiccup inside one file, not the start of the next one.
    int bursts = 0;
    int quietSteps = 25;
    const std::size_t step = 441 * 2;
    for (std::size_t at = 0; at + step <= heard.size(); at += step) {
        const bool now = rmsLevel(heard.data() + at, step) > 0.05;
        bursts += now && quietSteps >= 10;
        quietSteps = now ? 0 : quietSteps + 1;
    }
    EXPECT_EQ(bursts, 7);
    EXPECT_NEAR(soundingSeconds(heard, 44100, 2), 7 * 0.25, 0.3);
}

} // namespace
