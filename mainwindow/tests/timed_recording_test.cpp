#include "foundation/app_paths.h"
#include "foundation/controls/radio_group.h"
#include "mainwindow/main_timer.h"
#include "platform/audio/pulse_audio_system.h"
#include "recording/recorder_window.h"

#include "mainwindow/tests/fake_timer_host.h"
#include "recording/tests/sound_test_support.h"
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ferlio;
using namespace ferlio::testing;

DateTime at(int hour, int minute, int second = 0)
{
    return platform::encodeDateTime({2026, 12, 16, hour, minute, second, 0});
}

DateTime timeOfDay(int hour, int minute, int second = 0)
{
    return platform::encodeDateTime({1899, 12, 30, hour, minute, second, 0});
}

class RecorderHostStub : public TRecorderHost {
public:
    std::string GetCurTitle() override { return "Morning News"; }
    void PlayUrls(const std::string &, char) override {}
    void DrawPlayState(TPlayIndicator) override {}
    void UserRecordNotify() override {}
    void ShowMessage(const std::string &) override {}
};

// The main window's part: StartRecord and StopRecord drive the recorder too.
class RecordingTimerHost : public test::FakeTimerHost {
public:
    explicit RecordingTimerHost(TfrmRecorder &recorder) : recorder_(recorder) { shown = false; }
    void StartRecord(const std::string &name) override
    {
        FakeTimerHost::StartRecord(name);
        recorder_.RecordFile(name);
    }
    void StopRecord() override
    {
        FakeTimerHost::StopRecord();
        recorder_.StopRecording();
    }

private:
    TfrmRecorder &recorder_;
};

// Recording for real from the monitor of a private output while a tone plays there; the record
// folder starts empty, as on a fresh installation.
class TimedRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SOUND_SERVER();
        output.emplace();
        ASSERT_TRUE(output->made());
        recorder = std::make_unique<TfrmRecorder>(recorderHost, audio);
        const int device =
            recorder->cbbDevice->findText(QString::fromStdString(output->monitorDescription()));
        ASSERT_GE(device, 0);
        recorder->cbbDevice->setCurrentIndex(device);
        recorder->cbbDevice->activated(device);
        recorder->rgFormat->setItemIndex(1);
        recorder->rgFormatClick();
        recorder->edtPath->clear();
        host.emplace(*recorder);
        settings.AutoUpdate = false;
    }

    void startTimer(DateTime now)
    {
        clock.Set(now);
        timer =
            std::make_unique<TMainTimer>(settings, *host, clock, [this]() -> TPlanList & { return plans; });
        timer->State.FirstCheckPending = false;
    }

    // Lets the recorder take about seconds of sound, measured by what it wrote.
    std::string recordFor(double seconds)
    {
        const std::string file =
            recorder->RecordFolder() + recorder->cbbRecFiles->currentText().toStdString();
        const auto wanted = static_cast<std::uintmax_t>(seconds * 16000);
        EXPECT_TRUE(pumpUntil(
            [&] {
                std::error_code error;
                return std::filesystem::file_size(file, error) >= wanted && !error;
            },
            30000));
        return file;
    }

    EncoderFolder folder;
    std::optional<PrivateOutput> output;
    RecorderHostStub recorderHost;
    platform::PulseAudioSystem audio;
    std::unique_ptr<TfrmRecorder> recorder;
    std::optional<RecordingTimerHost> host;
    MainSettings settings;
    TManualClock clock;
    TPlanList plans {folder.file("plan.dat")};
    std::unique_ptr<TMainTimer> timer;
};

TEST_F(TimedRecordingTest, TheDailyTimedRecordingMakesAnMp3OfItsLength)
{
    settings.TimingRecord = true;
    settings.TimingRecordStartTime = timeOfDay(8, 0);
    settings.TimingRecordEndTime = timeOfDay(8, 0, 3);
    startTimer(at(7, 59, 58));
    timer->Tick();
    EXPECT_FALSE(recorder->IsRecording());
    clock.Set(at(8, 0));
    TonePlayer tone(5, 800, 0.5);
    ASSERT_TRUE(tone.started());
    timer->Tick();
    ASSERT_TRUE(recorder->IsRecording());
    EXPECT_EQ(recorder->RecordFolder(), AppPath() + "Record/");
    const std::string mp3 = recordFor(2.7);
    clock.Set(at(8, 0, 3));
    timer->Tick();
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(mp3.substr(mp3.rfind('/') + 1, 13), "Morning News ");
    const SoxStat stat = mp3Stat(mp3);
    EXPECT_GT(stat.seconds, 2.6) << stat.output;
    EXPECT_LT(stat.seconds, 4.5) << stat.output;
    EXPECT_GT(mp3Stat(mp3, "trim 1 1").rms, 0.1) << stat.output;
}

TEST_F(TimedRecordingTest, ADailyRecordingTaskPlaysAndRecordsBetweenItsTimes)
{
    auto item = std::make_unique<TPlanItem>();
    item->TimeType = ttDaily;
    item->Action = paRecord;
    item->ChannelID = 100001;
    item->Volume = 70;
    item->Start = timeOfDay(8, 0);
    item->End = timeOfDay(8, 1);
    plans.Add(std::move(item));
    startTimer(at(8, 0, 0));
    TonePlayer tone(3, 600, 0.5);
    timer->Tick();
    EXPECT_EQ(host->take(),
              (std::vector<std::string> {"stop record", "volume 70", "channel 100001", "record ''"}));
    ASSERT_TRUE(recorder->IsRecording());
    const std::string mp3 = recordFor(1.5);
    clock.Set(at(8, 1, 0));
    timer->Tick();
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(host->take(), (std::vector<std::string> {"stop record", "stop by user"}));
    EXPECT_GT(mp3Stat(mp3).seconds, 1.4);
}

} // namespace
