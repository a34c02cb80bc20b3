#include "recording/wave_in.h"

#include "recording/tests/sound_test_support.h"
#include "recording/wave_errors.h"

#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

struct Recorded {
    std::vector<int> buffers; // bytes of each buffer handed over
    std::int64_t total() const
    {
        std::int64_t sum = 0;
        for (int b : buffers)
            sum += b;
        return sum;
    }
};

class WaveInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SOUND_SERVER();
        output.emplace();
        ASSERT_TRUE(output->made());
        device = output->deviceIndex(WaveInDevices(audio));
        ASSERT_GE(device, 0);
        waveIn = std::make_unique<TWaveIn>(audio);
        waveIn->DeviceName = output->monitor();
        waveIn->OnData = [this](const std::uint8_t *, int bytes) { recorded.buffers.push_back(bytes); };
    }

    TempAppFolder folder;
    std::optional<PrivateOutput> output;
    platform::PulseAudioSystem audio;
    int device = -1;
    std::unique_ptr<TWaveIn> waveIn;
    Recorded recorded;
};

TEST_F(WaveInTest, RecordsWhatPlaysIntoAWavFileInOneSecondBuffers)
{
    const std::string file = folder.file("what plays.wav");
    waveIn->AutoSaveFile = true;
    waveIn->FileName = file;
    waveIn->Start();
    ASSERT_TRUE(waveIn->Active());
    TonePlayer tone(2.5, 1000, 0.5);
    ASSERT_TRUE(tone.started());
    ASSERT_TRUE(pumpUntil([&] { return recorded.buffers.size() >= 2; }));
    waveIn->Stop();
    EXPECT_FALSE(waveIn->Active());

    ASSERT_GE(recorded.buffers.size(), 3u); // two whole seconds and what Stop handed over
    for (std::size_t i = 0; i + 1 < recorded.buffers.size(); ++i)
        EXPECT_EQ(recorded.buffers[i], 176400);
    EXPECT_GT(recorded.buffers.back(), 0);
    EXPECT_LE(recorded.buffers.back(), 176400);

    const TWaveFileStream stream(file, {}, false);
    EXPECT_EQ(stream.DataStart(), 58);
    EXPECT_EQ(stream.DataLength(), recorded.total());
    const auto probe = probeStream(file);
    EXPECT_EQ(probe.at("codec_name"), "pcm_s16le");
    EXPECT_EQ(probe.at("sample_rate"), "44100");
    EXPECT_EQ(probe.at("channels"), "2");
    // The tone reaches the monitor with some delay; its last part is measured.
    const SoxStat stat = soxStat(file, "trim 1.3 0.5");
    EXPECT_NEAR(stat.rms, 0.354, 0.03); // a sine of peak 0.5
    EXPECT_NEAR(stat.frequency, 1000, 30);
}

TEST_F(WaveInTest, EachFormatRecordsAsChosen)
{
    const struct {
        TSamplesPerSec rate;
        TBitsperSample bits;
        TChannels channels;
        const char *codec;
        const char *sampleRate;
        const char *channelCount;
    } cases[] = {
        {sp22k, bs8Bit, ctMono, "pcm_u8", "22050", "1"},
        {sp48k, bs16Bit, ctMono, "pcm_s16le", "48000", "1"},
        {sp8k, bs8Bit, ctStereo, "pcm_u8", "8000", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sampleRate);
        waveIn->SetSamplesPerSec(c.rate);
        waveIn->SetBitsperSample(c.bits);
        waveIn->SetChannels(c.channels);
        const std::string file = folder.file(std::string(c.codec) + c.sampleRate + ".wav");
        waveIn->AutoSaveFile = true;
        waveIn->FileName = file;
        recorded = {};
        waveIn->Start();
        {
            // Over before the recording ends, so that the next format hears nothing of it.
            TonePlayer tone(2.0, 400, 0.5);
            ASSERT_TRUE(pumpUntil([&] { return recorded.buffers.size() >= 3; }));
        }
        waveIn->Stop();
        EXPECT_EQ(recorded.buffers.front(), static_cast<int>(waveIn->Format().avgBytesPerSec));
        const auto probe = probeStream(file);
        EXPECT_EQ(probe.at("codec_name"), c.codec);
        EXPECT_EQ(probe.at("sample_rate"), c.sampleRate);
        EXPECT_EQ(probe.at("channels"), c.channelCount);
        EXPECT_NEAR(soxStat(file, "trim 1 0.5").rms, 0.354, 0.03);
    }
}

TEST_F(WaveInTest, StopHandsOverTheLastPartOfASecond)
{
    waveIn->Start();
    ASSERT_TRUE(pumpUntil([&] { return !recorded.buffers.empty(); }));
    pumpFor(400);
    waveIn->Stop();
    ASSERT_EQ(recorded.buffers.size(), 2u);
    EXPECT_EQ(recorded.buffers[0], 176400);
    EXPECT_GT(recorded.buffers[1], 0);
    EXPECT_LT(recorded.buffers[1], 176400);
    EXPECT_EQ(recorded.buffers[1] % 4, 0);
}

TEST_F(WaveInTest, FormatChangeReopensUnlessAFileIsWritten)
{
    waveIn->Start();
    waveIn->SetChannels(ctMono);
    EXPECT_TRUE(waveIn->Active());
    EXPECT_EQ(waveIn->Format().blockAlign, 2);
    EXPECT_EQ(waveIn->Format().avgBytesPerSec, 88200u);
    waveIn->Stop();

    // Reopening would empty the file being written.
    waveIn->AutoSaveFile = true;
    waveIn->FileName = folder.file("kept.wav");
    waveIn->Start();
    EXPECT_THROW(waveIn->SetSamplesPerSec(sp8k), EWaveException);
    EXPECT_TRUE(waveIn->Active());
    EXPECT_EQ(waveIn->SamplesPerSec(), sp44k);
    waveIn->Stop();
}

TEST_F(WaveInTest, AMissingDeviceFailsTheStartAndLeavesNothingOpen)
{
    waveIn->DeviceName.clear();
    waveIn->DeviceID = 999;
    waveIn->AutoSaveFile = true;
    waveIn->FileName = folder.file("never.wav");
    EXPECT_THROW(waveIn->Start(), EWaveException);
    EXPECT_FALSE(waveIn->Active());
    EXPECT_FALSE(std::filesystem::exists(folder.file("never.wav")));
    waveIn->DeviceName = "no such source";
    EXPECT_THROW(waveIn->Start(), EWaveException);
    EXPECT_FALSE(waveIn->Active());
    // The component works again once a device is there; the name wins over the number.
    waveIn->DeviceName = output->monitor();
    waveIn->Start();
    EXPECT_TRUE(waveIn->Active());
}

TEST(WaveInFormat, FormatRecordFollowsTheProperties)
{
    platform::PulseAudioSystem audio;
    TWaveIn waveIn(audio);
    EXPECT_EQ(waveIn.Format(), MakeWaveFormat(ctStereo, sp44k, bs16Bit));
    EXPECT_EQ(waveIn.Format().avgBytesPerSec, 176400u);
    EXPECT_EQ(waveIn.DeviceID, -1);
    EXPECT_EQ(waveIn.BufferSize, 3);
    waveIn.SetSamplesPerSec(sp96k);
    waveIn.SetBitsperSample(bs8Bit);
    waveIn.SetChannels(ctMono);
    EXPECT_EQ(waveIn.Format().blockAlign, 1);
    EXPECT_EQ(waveIn.Format().avgBytesPerSec, 96000u);
    EXPECT_EQ(waveIn.BufferLength(), 96000);
    EXPECT_FALSE(waveIn.Active());
}

} // namespace
} // namespace ferlio
