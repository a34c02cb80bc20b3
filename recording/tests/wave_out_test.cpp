#include "recording/wave_out.h"

#include "recording/tests/sound_test_support.h"
#include "recording/wave_errors.h"
#include "recording/wave_in.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ferlio {
namespace {

using namespace ferlio::testing;

void writeWav(const std::string &path, const TWaveFormat &format, const std::string &data)
{
    TWaveFileStream stream(path, format, true);
    if (!data.empty())
        stream.Write(data.data(), static_cast<int>(data.size()));
}

std::vector<std::size_t> blockSizes(const std::string &path, bool repeated, int blocks)
{
    TWaveFileStream stream(path, {}, false);
    TWaveBlockReader reader(stream);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < blocks; ++i)
        sizes.push_back(reader.Next(repeated).size());
    return sizes;
}

TEST(WaveOutBlocks, TheLastTwoHundredBytesAreNeverPlayed)
{
    TempAppFolder folder;
    const struct {
        std::size_t dataBytes;
        bool repeated;
        std::vector<std::size_t> blocks;
    } cases[] = {
        {150, false, {0, 0}},
        {150, true, {0, 0}},
        {200, false, {0}},
        {1000, false, {800, 0, 0}},
        {102500, false, {102300, 0}},
        {102500, true, {102300, 102300, 102300}},
        {102601, false, {102400, 1, 0}},
        {250000, false, {102400, 102400, 45000, 0}},
        {250000, true, {102400, 102400, 45000, 102400}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.dataBytes) + (c.repeated ? " repeated" : ""));
        const std::string path = folder.file("blocks.wav");
        writeWav(path, MakeWaveFormat(ctMono, sp8k, bs8Bit), std::string(c.dataBytes, '\x80'));
        EXPECT_EQ(blockSizes(path, c.repeated, static_cast<int>(c.blocks.size())), c.blocks);
    }
}

TEST(WaveOutBlocks, BlocksHoldTheFileInOrder)
{
    TempAppFolder folder;
    std::string data(204900, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 % 251);
    const std::string path = folder.file("order.wav");
    writeWav(path, MakeWaveFormat(ctMono, sp8k, bs8Bit), data);
    TWaveFileStream stream(path, {}, false);
    TWaveBlockReader reader(stream);
    std::string played;
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::uint8_t> block = reader.Next(true);
        played.append(block.begin(), block.end());
    }
    EXPECT_EQ(played, data.substr(0, 204700) + data.substr(0, 102400));
}

TEST(WaveOut, NotAWaveFileFailsBeforeAnyDevice)
{
    TempAppFolder folder;
    writeBytes(folder.file("text.wav"), "RIFX....WAVEnot a wave file at all");
    TWaveOut waveOut;
    waveOut.FileName = folder.file("text.wav");
    try {
        waveOut.Start();
        FAIL() << "started";
    } catch (const EWaveFileException &e) {
        EXPECT_STREQ(e.what(), kInvalidWaveFileText);
    }
    EXPECT_FALSE(waveOut.Active());
    waveOut.PlayOnce(folder.file("missing.wav"));
    EXPECT_FALSE(waveOut.Active());
}

// Records what plays with our own wave-in component while a playback runs; the 16-bit samples.
class WhatPlaysRecording {
public:
    WhatPlaysRecording(platform::AudioSystem &audio, const PrivateOutput &output) : waveIn_(audio)
    {
        waveIn_.DeviceName = output.monitor();
        waveIn_.OnData = [this](const std::uint8_t *buffer, int bytes) {
            const auto *first = reinterpret_cast<const std::int16_t *>(buffer);
            samples_.insert(samples_.end(), first, first + bytes / 2);
        };
        waveIn_.Start();
    }
    const std::vector<std::int16_t> &Stop()
    {
        waveIn_.Stop();
        return samples_;
    }

private:
    TWaveIn waveIn_;
    std::vector<std::int16_t> samples_;
};

TEST(WaveOutServer, PlaysOnceAndInALoop)
{
    REQUIRE_SOUND_SERVER();
    TempAppFolder folder;
    PrivateOutput output;
    ASSERT_TRUE(output.made());
    platform::PulseAudioSystem audio;
    const std::string tone = folder.file("tone.wav");
    writeWav(tone, MakeWaveFormat(ctStereo, sp44k, bs16Bit),
             samplesAsBytes(sineSamples(44100, 2, 0.5, 440, 0.5)));
    const std::string tone8 = folder.file("tone8.wav");
    {
        std::string bytes;
        for (std::int16_t v : sineSamples(22050, 1, 0.5, 440, 0.5))
            bytes.push_back(static_cast<char>((v >> 8) + 128));
        writeWav(tone8, MakeWaveFormat(ctMono, sp22k, bs8Bit), bytes);
    }

    const struct {
        std::string file;
        bool loop;
    } cases[] = {{tone, false}, {tone8, false}, {tone, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file + (c.loop ? " loop" : " once"));
        WhatPlaysRecording recording(audio, output);
        TWaveOut waveOut;
        if (c.loop)
            waveOut.PlayLoop(c.file);
        else
            waveOut.PlayOnce(c.file);
        ASSERT_TRUE(waveOut.Active());
        EXPECT_EQ(waveOut.Repeated, c.loop);
        pumpFor(4000);
        EXPECT_TRUE(waveOut.Active()); // until Stop, even after the sound ended
        const double seconds = soundingSeconds(recording.Stop(), 44100, 2);
        waveOut.Stop();
        EXPECT_FALSE(waveOut.Active());
        // The output reaches its monitor late, so a loop shows only part of its rounds: more than
        // two are enough to tell it from one.
        if (c.loop)
            EXPECT_GT(seconds, 1.2);
        else
            EXPECT_NEAR(seconds, 0.5, 0.05); // the half second of the file, less its last 200 bytes
    }
}

TEST(WaveOutServer, PlayOnceOfAMissingFileLeavesThePlaybackRunning)
{
    REQUIRE_SOUND_SERVER();
    TempAppFolder folder;
    PrivateOutput output;
    ASSERT_TRUE(output.made());
    platform::PulseAudioSystem audio;
    const std::string tone = folder.file("loop.wav");
    writeWav(tone, MakeWaveFormat(ctStereo, sp44k, bs16Bit),
             samplesAsBytes(sineSamples(44100, 2, 0.3, 440, 0.5)));
    TWaveOut waveOut;
    waveOut.PlayLoop(tone);
    waveOut.PlayOnce(folder.file("missing.wav"));
    EXPECT_TRUE(waveOut.Active());
    EXPECT_EQ(waveOut.FileName, tone);
    EXPECT_TRUE(waveOut.Repeated);
    WhatPlaysRecording recording(audio, output);
    pumpFor(4000);
    EXPECT_GT(soundingSeconds(recording.Stop(), 44100, 2), 1.2);
    waveOut.Stop();
    EXPECT_FALSE(waveOut.Active());
}

// An output that takes no sound (suspended) holds every write back for good: stopping must not wait
// for it, or the window that stops a prompt sound freezes.
TEST(WaveOutServer, StopDoesNotWaitForAnOutputThatTakesNoSound)
{
    REQUIRE_SOUND_SERVER();
    TempAppFolder folder;
    PrivateOutput output;
    ASSERT_TRUE(output.made());
    ASSERT_EQ(runCommand("pactl suspend-sink " + output.name() + " 1").exitCode, 0);

    platform::PulsePlayback playback;
    std::atomic<int> done {0};
    std::string error;
    ASSERT_TRUE(playback.start(
        {44100, 16, 2}, [&] { ++done; }, error))
        << error;
    const std::size_t tenSeconds = 44100 * 4 * 10;
    playback.write(std::vector<std::uint8_t>(tenSeconds, 0));
    playback.write(std::vector<std::uint8_t>(tenSeconds, 0));
    // Once the server has taken the first sound, the rest waits for it.
    ASSERT_TRUE(pumpUntil([&] { return playback.queuedBytes() < 2 * tenSeconds; }));
    EXPECT_GE(playback.queuedBytes(), tenSeconds);
    playback.stop();
    EXPECT_FALSE(playback.running());
    EXPECT_EQ(playback.queuedBytes(), 0u);
    EXPECT_EQ(done, 0);

    // Two blocks of 12.8 s each at 8000 bytes a second: far more than the server takes in advance.
    const std::string silence = folder.file("silence.wav");
    writeWav(silence, MakeWaveFormat(ctMono, sp8k, bs8Bit), std::string(3 * kWaveOutBlockSize, '\x80'));
    TWaveOut waveOut;
    waveOut.PlayOnce(silence);
    ASSERT_TRUE(waveOut.Active());
    waveOut.Stop();
    EXPECT_FALSE(waveOut.Active());
}

} // namespace
} // namespace ferlio
