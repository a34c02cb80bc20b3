#include "recording/recorder_window.h"

#include "foundation/controls/radio_group.h"
#include "foundation/log.h"
#include "foundation/open_url.h"
#include "platform/audio/pulse_audio_system.h"
#include "recording/recorder_texts.h"
#include "recording/tests/sound_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <sys/resource.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

class FakeHost : public TRecorderHost {
public:
    std::string title;
    std::vector<int> states;
    std::vector<std::string> played;
    int notices = 0;
    std::vector<std::string> messages;

    std::string GetCurTitle() override { return title; }
    void PlayUrls(const std::string &urls, char engineCode) override
    {
        played.push_back(urls + " " + engineCode);
    }
    void DrawPlayState(TPlayIndicator state) override { states.push_back(state); }
    void UserRecordNotify() override { ++notices; }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
};

std::string text(QComboBox *box)
{
    return box->currentText().toStdString();
}

std::vector<std::string> items(QComboBox *box)
{
    std::vector<std::string> list;
    for (int i = 0; i < box->count(); ++i)
        list.push_back(box->itemText(i).toStdString());
    return list;
}

std::vector<std::string> recLog(const std::string &folder)
{
    const std::string bytes = readBytes(folder + "RecLog.txt");
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

void answerNextQuestion(QMessageBox::StandardButton answer)
{
    QTimer::singleShot(0, [answer] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(answer)->click();
    });
}

FakeAudioSystem whatPlaysAndMicrophone()
{
    FakeAudioSystem audio;
    // Names no real server has, so that a recording from them fails.
    audio.server = platform::AudioServerInfo {"fake-out", "fake-card.in"};
    audio.list = {portSource("fake-card.in", "Card", {{"analog-input-mic", "Microphone"}}),
                  monitorSource("fake-out.monitor", "Monitor of Out")};
    return audio;
}

// A recorder over a fixed sound server, with the encoder library in the application folder.
class RecorderTest : public ::testing::Test {
protected:
    EncoderFolder folder;
    FakeHost host;
    FakeAudioSystem audio = whatPlaysAndMicrophone();
};

TEST_F(RecorderTest, CreationListsFormatsAndChoosesWhatPlays)
{
    TfrmRecorder recorder(host, audio);
    EXPECT_TRUE(recorder.Mp3Available());
    ASSERT_EQ(recorder.cbbAttributes->count(), 40);
    EXPECT_EQ(recorder.cbbAttributes->currentIndex(), 31);
    EXPECT_EQ(recorder.cbbAttributes->itemText(31).toStdString(), RecordFormatText(31));
    EXPECT_EQ(recorder.rgFormat->itemIndex(), 1);
    EXPECT_TRUE(recorder.chkSelectMute->isChecked());
    EXPECT_TRUE(recorder.lblSizeCounter->text().isEmpty());
    EXPECT_FALSE(recorder.btnStop->isEnabled());

    // No stored device: the default line is what plays, at full level.
    EXPECT_EQ(items(recorder.cbbDevice), (std::vector<std::string> {"Card", "Monitor of Out"}));
    EXPECT_EQ(text(recorder.cbbDevice), "Monitor of Out");
    EXPECT_EQ(text(recorder.cbbDestination), "Monitor of Out");
    EXPECT_EQ(text(recorder.cbbConnection), "Stereo Mix");
    EXPECT_EQ(recorder.trckbrVolume->value(), 0);
    EXPECT_NE(std::find(audio.calls.begin(), audio.calls.end(), "volume fake-out.monitor 65535 65535"),
              audio.calls.end());
    for (const std::string &call : audio.calls)
        EXPECT_EQ(call.find("mute"), std::string::npos) << call;
}

TEST_F(RecorderTest, AHardwareLineGetsTheDefaultLevel)
{
    audio.server = platform::AudioServerInfo {"", "fake-card.in"};
    audio.list = {portSource("fake-card.in", "Card", {{"analog-input", "Analog Input"}})};
    TfrmRecorder recorder(host, audio);
    EXPECT_EQ(text(recorder.cbbConnection), "Analog Input");
    EXPECT_EQ(recorder.trckbrVolume->value(), 65535 - 7500);
    EXPECT_EQ(audio.source("fake-card.in")->volume, (std::vector<std::uint32_t> {7500, 7500}));

    // The track bar is upside down: its position is 65535 minus the volume.
    recorder.trckbrVolume->setValue(65535 - 20000);
    EXPECT_EQ(audio.source("fake-card.in")->volume, (std::vector<std::uint32_t> {20000, 20000}));
}

TEST_F(RecorderTest, SettingsComeBackAfterARestart)
{
    {
        TfrmRecorder recorder(host, audio);
        recorder.rgFormat->setItemIndex(0);
        recorder.rgFormatClick();
        recorder.cbbAttributes->setCurrentIndex(17); // 22050 Hz, 8 bits, stereo
        recorder.edtPath->setText(QString::fromStdString(folder.file("rec")));
        recorder.cbbRecFiles->setEditText("show.wav");
        recorder.chkSelectMute->setChecked(false);
        recorder.cbbDevice->setCurrentIndex(0);
        recorder.cbbDevice->activated(0);
    }
    TfrmRecorder recorder(host, audio);
    EXPECT_EQ(recorder.rgFormat->itemIndex(), 0);
    EXPECT_EQ(recorder.cbbAttributes->currentIndex(), 17);
    EXPECT_EQ(recorder.WaveIn().Format(), MakeWaveFormat(ctStereo, sp22k, bs8Bit));
    EXPECT_EQ(recorder.edtPath->text().toStdString(), folder.file("rec"));
    EXPECT_EQ(text(recorder.cbbRecFiles), "show.wav");
    EXPECT_FALSE(recorder.chkSelectMute->isChecked());
    EXPECT_EQ(text(recorder.cbbDevice), "Card");
    EXPECT_EQ(text(recorder.cbbConnection), "Microphone");
}

TEST_F(RecorderTest, FormatChoiceAndFileExtension)
{
    TfrmRecorder recorder(host, audio);
    recorder.edtPath->setText(QString::fromStdString(folder.path()));
    recorder.cbbAttributes->setCurrentIndex(2);
    recorder.cbbRecFiles->setEditText("show.mp3");
    recorder.rgFormat->setItemIndex(0);
    recorder.rgFormatClick();
    EXPECT_EQ(text(recorder.cbbRecFiles), "show.wav");
    EXPECT_EQ(recorder.cbbAttributes->currentIndex(), 2);
    recorder.rgFormat->setItemIndex(1);
    recorder.rgFormatClick();
    EXPECT_EQ(text(recorder.cbbRecFiles), "show.mp3");
    EXPECT_EQ(recorder.cbbAttributes->currentIndex(), 31);
    // An existing file keeps its name.
    writeBytes(folder.file("show.mp3"), "x");
    recorder.rgFormat->setItemIndex(0);
    recorder.rgFormatClick();
    EXPECT_EQ(text(recorder.cbbRecFiles), "show.mp3");
}

TEST_F(RecorderTest, DefaultChoosesMp3CdQualityAndWhatPlays)
{
    TfrmRecorder recorder(host, audio);
    recorder.rgFormat->setItemIndex(0);
    recorder.cbbAttributes->setCurrentIndex(2);
    recorder.cbbDevice->setCurrentIndex(0);
    recorder.cbbDevice->activated(0);
    recorder.trckbrVolume->setValue(1000);
    ASSERT_EQ(text(recorder.cbbConnection), "Microphone");

    recorder.btnDefault->click();
    EXPECT_EQ(recorder.rgFormat->itemIndex(), 1);
    EXPECT_EQ(recorder.cbbAttributes->currentIndex(), 31);
    EXPECT_EQ(recorder.WaveIn().Format(), MakeWaveFormat(ctStereo, sp44k, bs16Bit));
    EXPECT_EQ(text(recorder.cbbDevice), "Monitor of Out");
    EXPECT_EQ(text(recorder.cbbConnection), "Stereo Mix");
    EXPECT_EQ(recorder.trckbrVolume->value(), 0);
}

TEST(Recorder, WithoutTheEncoderOnlyWaveIsOffered)
{
    TempAppFolder folder;
    FakeHost host;
    FakeAudioSystem audio = whatPlaysAndMicrophone();
    TfrmRecorder recorder(host, audio);
    EXPECT_FALSE(recorder.Mp3Available());
    EXPECT_EQ(recorder.rgFormat->itemIndex(), 0);
    recorder.rgFormat->setItemIndex(1);
    recorder.rgFormatClick();
    EXPECT_EQ(recorder.rgFormat->itemIndex(), 0);
}

TEST_F(RecorderTest, AFailingStartLeavesTheWindowIdle)
{
    ResetLogForTesting();
    writeBytes(folder.file("blocker"), "a file where the record folder should be");
    for (int format : {1, 0}) {
        SCOPED_TRACE(format);
        TfrmRecorder recorder(host, audio);
        host.states.clear();
        recorder.edtPath->setText(QString::fromStdString(folder.file("blocker")));
        recorder.rgFormat->setItemIndex(format);
        recorder.RecordFile("");
        EXPECT_FALSE(recorder.IsRecording());
        EXPECT_TRUE(recorder.btnStart->isEnabled());
        EXPECT_TRUE(recorder.cbbDevice->isEnabled());
        EXPECT_TRUE(recorder.rgFormat->isEnabled());
        EXPECT_EQ(host.states, (std::vector<int> {piRecording, piNotRecording}));
    }
    EXPECT_NE(readBytes(ErrorLogFileName()).find("TfrmRecorder.btnStartClick"), std::string::npos);
}

TEST_F(RecorderTest, ADeviceThatRefusesLeavesNoFileBehind)
{
    const std::string records = folder.file("rec/");
    for (int format : {1, 0, 1}) {
        SCOPED_TRACE(format);
        TfrmRecorder recorder(host, audio);
        recorder.edtPath->setText(QString::fromStdString(records));
        recorder.rgFormat->setItemIndex(format);
        recorder.RecordFile("take" + std::to_string(format) + (format ? ".mp3" : ".wav"));
        EXPECT_FALSE(recorder.IsRecording());
        EXPECT_TRUE(recorder.btnStart->isEnabled());
        EXPECT_TRUE(std::filesystem::is_empty(records));
    }
}

TEST_F(RecorderTest, RecordFileWithoutAFolderSetsItShowsTheWindowAndStarts)
{
    TfrmRecorder recorder(host, audio);
    recorder.RecordFile("x.wav");
    EXPECT_EQ(recorder.edtPath->text().toStdString(), AppPath() + "Record");
    EXPECT_TRUE(recorder.isVisible());
    ASSERT_FALSE(host.states.empty());
    EXPECT_EQ(host.states.front(), piRecording);
}

TEST_F(RecorderTest, ClearDeletesOnlyFilesOfTheRecordFolder)
{
    const std::string records = folder.file("rec/");
    std::filesystem::create_directories(records);
    writeBytes(records + "a.wav", "a");
    writeBytes(records + "b.mp3", "b");
    writeBytes(folder.file("outside.wav"), "keep");
    writeBytes(records + "RecLog.txt", "a.wav\r\n../outside.wav\r\nb.mp3\r\nmissing.wav\r\n");
    TfrmRecorder recorder(host, audio);
    recorder.edtPath->setText(QString::fromStdString(folder.file("rec")));
    ASSERT_EQ(recorder.cbbRecFiles->count(), 4);

    answerNextQuestion(QMessageBox::No);
    recorder.btnClearClick();
    EXPECT_TRUE(std::filesystem::exists(records + "a.wav"));

    answerNextQuestion(QMessageBox::Yes);
    recorder.btnClearClick();
    EXPECT_FALSE(std::filesystem::exists(records + "a.wav"));
    EXPECT_FALSE(std::filesystem::exists(records + "b.mp3"));
    EXPECT_EQ(readBytes(folder.file("outside.wav")), "keep");
    EXPECT_EQ(items(recorder.cbbRecFiles), (std::vector<std::string> {"../outside.wav", "missing.wav"}));
    EXPECT_EQ(recLog(records), items(recorder.cbbRecFiles));
    EXPECT_EQ(text(recorder.cbbRecFiles), "../outside.wav");

    writeBytes(records + "RecLog.txt", "c.wav\r\n");
    writeBytes(records + "c.wav", "c");
    recorder.edtPath->setText(QString::fromStdString(folder.file("rec/")));
    answerNextQuestion(QMessageBox::Yes);
    recorder.btnClearClick();
    EXPECT_EQ(recorder.cbbRecFiles->count(), 0);
    EXPECT_FALSE(std::filesystem::exists(records + "RecLog.txt"));
    EXPECT_TRUE(text(recorder.cbbRecFiles).empty());
}

TEST_F(RecorderTest, SaveAsConvertsAWaveRecordingOrCopies)
{
    const std::string records = folder.file("rec/");
    std::filesystem::create_directories(records);
    {
        TWaveFileStream wav(records + "take.wav", MakeWaveFormat(ctMono, sp22k, bs16Bit), true);
        const std::string bytes = samplesAsBytes(sineSamples(22050, 1, 2.0, 1000, 0.5));
        wav.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    TfrmRecorder recorder(host, audio);
    recorder.edtPath->setText(QString::fromStdString(records));
    recorder.cbbRecFiles->setEditText("take.wav");
    std::vector<int> progress;
    QObject::connect(recorder.pbTransform, &QProgressBar::valueChanged, [&](int value) {
        if (value >= 0)
            progress.push_back(value);
    });

    recorder.SaveRecordingAs(folder.file("take.mp3"));
    EXPECT_FALSE(progress.empty());
    EXPECT_TRUE(recorder.pbTransform->isHidden());
    EXPECT_TRUE(recorder.btnCancel->isHidden());
    EXPECT_FALSE(recorder.btnSaveAs->isHidden());
    EXPECT_FALSE(recorder.cbbRecFiles->isHidden());
    EXPECT_EQ(recorder.lblTempPath->text().toStdString(), "Save Location:");
    EXPECT_TRUE(recorder.btnStart->isEnabled());
    const auto probe = probeStream(folder.file("take.mp3"));
    EXPECT_EQ(probe.at("codec_name"), "mp3");
    EXPECT_EQ(probe.at("sample_rate"), "22050");
    EXPECT_EQ(probe.at("channels"), "1");
    const SoxStat stat = mp3Stat(folder.file("take.mp3"));
    EXPECT_NEAR(stat.rms, 0.35, 0.05);
    EXPECT_NEAR(stat.frequency, 1000, 50);

    recorder.SaveRecordingAs(folder.file("copy.wav"));
    EXPECT_EQ(readBytes(folder.file("copy.wav")), readBytes(records + "take.wav"));
    writeBytes(folder.file("copy2.wav"), "old");
    recorder.cbbRecFiles->setEditText("missing.wav");
    recorder.SaveRecordingAs(folder.file("copy2.wav"));
    EXPECT_EQ(readBytes(folder.file("copy2.wav")), "old");
}

TEST_F(RecorderTest, DeviceReportGoesToTempTxtAndKeepsTheChoice)
{
    std::vector<std::string> opened;
    SetUrlOpenerForTesting([&](const std::string &location) {
        opened.push_back(location);
        return true;
    });
    TfrmRecorder recorder(host, audio);
    const std::string connection = text(recorder.cbbConnection);
    recorder.btnReportClick();
    SetUrlOpenerForTesting(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string> {AppPath() + "Temp.txt"}));
    const std::string report = readBytes(AppPath() + "Temp.txt");
    EXPECT_NE(report.find("ID:0\r\n\tPN:Card\r\n\tNOL:1\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("ID:1\r\n\tPN:Monitor of Out\r\n"), std::string::npos);
    EXPECT_NE(report.find("\t\t\tCN: Stereo Mix\r\n"), std::string::npos);
    EXPECT_NE(
        report.find("Card\r\n\tMID=0\r\n\tPID=0\r\n\tDV=0\r\n\tPN=Card\r\n\tF=1048575\r\n\tCh=2\r\n\tR=0"),
        std::string::npos);
    EXPECT_EQ(text(recorder.cbbConnection), connection);
    EXPECT_EQ(recorder.Mixer().ProductName(), "Monitor of Out");
}

// Recording for real: what plays on the test server's output, through its monitor.
class RecorderServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SOUND_SERVER();
        output.emplace();
        ASSERT_TRUE(output->made());
        records = folder.file("Record/");
        recorder = std::make_unique<TfrmRecorder>(host, audio);
        // The default line is what the default output plays; this test plays on its own output.
        ASSERT_EQ(recorder->cbbConnection->currentText().toStdString(), "Stereo Mix");
        const int device =
            recorder->cbbDevice->findText(QString::fromStdString(output->monitorDescription()));
        ASSERT_GE(device, 0);
        recorder->cbbDevice->setCurrentIndex(device);
        recorder->cbbDevice->activated(device);
        ASSERT_EQ(recorder->cbbConnection->currentText().toStdString(), "Stereo Mix");
        recorder->edtPath->setText(QString::fromStdString(records));
    }

    // Records a tone of 2.5 s for about 3.5 s; returns the file.
    std::string recordTone(const std::string &name, double frequency)
    {
        const std::size_t before = host.states.size();
        recorder->RecordFile(name);
        EXPECT_TRUE(recorder->IsRecording());
        EXPECT_EQ(host.states.size(), before + 1);
        const std::string file = records + text(recorder->cbbRecFiles);
        // While a recording runs, another request changes nothing.
        recorder->RecordFile("ignored.wav");
        EXPECT_EQ(records + text(recorder->cbbRecFiles), file);
        EXPECT_EQ(host.states.size(), before + 1);
        // The tone ends before the recording does, so nothing of it is left for the next one. The
        // output renders ahead of time, so the amount recorded tells more than the clock; the
        // encoder gives 128 kbit/s.
        TonePlayer tone(2.5, frequency, 0.5);
        EXPECT_TRUE(tone.started());
        const bool mp3 = LowerExtension(file) == ".mp3";
        const std::int64_t wanted =
            mp3 ? 35 * 16000 / 10 * 9 / 10 : 58 + 35 * recorder->WaveIn().Format().avgBytesPerSec / 10;
        EXPECT_TRUE(pumpUntil(
            [&] {
                std::error_code error;
                const auto size = std::filesystem::file_size(file, error);
                return !error && static_cast<std::int64_t>(size) >= wanted;
            },
            15000));
        EXPECT_TRUE(std::regex_match(recorder->lblTimeCounter->text().toStdString(),
                                     std::regex(R"(\d\d:\d\d:\d\d)")));
        recorder->btnStop->click();
        EXPECT_FALSE(recorder->IsRecording());
        EXPECT_TRUE(recorder->btnStart->isEnabled());
        return file;
    }

    EncoderFolder folder;
    std::optional<PrivateOutput> output;
    FakeHost host;
    platform::PulseAudioSystem audio;
    std::string records;
    std::unique_ptr<TfrmRecorder> recorder;
};

TEST_F(RecorderServerTest, ATimedRecordingOnAFreshInstallationIsNotLost)
{
    recorder->edtPath->clear();
    recorder->RecordFile("");
    EXPECT_TRUE(recorder->isVisible());
    ASSERT_TRUE(recorder->IsRecording());
    const std::string file = recorder->RecordFolder() + text(recorder->cbbRecFiles);
    EXPECT_EQ(file.rfind(AppPath() + "Record/", 0), 0u) << file;
    recorder->StopRecording();
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(RecorderServerTest, RecordsMp3ThenWaveNamedAfterTheChannel)
{
    host.title = "News: Live*Radio.m3u";
    recorder->rgFormat->setItemIndex(1);
    recorder->rgFormatClick();
    const std::string mp3 = recordTone("", 1000);
    const std::string mp3Name = mp3.substr(records.size());
    EXPECT_TRUE(
        std::regex_match(mp3Name, std::regex(R"(News LiveRadio \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mp3)")))
        << mp3Name;
    EXPECT_EQ(host.states, (std::vector<int> {piRecording, piNotRecording}));
    EXPECT_EQ(host.notices, 1);
    EXPECT_EQ(recLog(records), (std::vector<std::string> {mp3Name}));
    const auto probe = probeStream(mp3);
    EXPECT_EQ(probe.at("codec_name"), "mp3");
    EXPECT_EQ(probe.at("sample_rate"), "44100");
    EXPECT_EQ(probe.at("channels"), "2");
    // The tone reaches the monitor with some delay; its last part is measured.
    SoxStat stat = mp3Stat(mp3, "trim 1.3 0.5");
    EXPECT_NEAR(stat.rms, 0.354, 0.04);
    EXPECT_NEAR(stat.frequency, 1000, 50);
    EXPECT_GT(mp3Stat(mp3).seconds, 1.9);
    EXPECT_EQ(recorder->lblSizeCounter->text().toStdString(),
              FormatSizeMB(static_cast<std::int64_t>(std::filesystem::file_size(mp3))));

    // The same window records sound again after an MP3 recording, now as WAV: the name box holds an
    // existing file, so a new name is made.
    host.title = "";
    recorder->rgFormat->setItemIndex(0);
    recorder->rgFormatClick();
    const std::string wav = recordTone("", 500);
    const std::string wavName = wav.substr(records.size());
    EXPECT_TRUE(std::regex_match(wavName, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.wav)"))) << wavName;
    EXPECT_EQ(recLog(records), (std::vector<std::string> {wavName, mp3Name}));
    stat = soxStat(wav, "trim 1.3 0.5");
    EXPECT_NEAR(stat.rms, 0.354, 0.03) << stat.output;
    EXPECT_NEAR(stat.frequency, 500, 25);
    EXPECT_EQ(probeStream(wav).at("codec_name"), "pcm_s16le");
    // After the stop the counter has the last buffer too.
    const auto wavSize = static_cast<std::int64_t>(std::filesystem::file_size(wav));
    EXPECT_EQ(recorder->lblSizeCounter->text().toStdString(), FormatSizeMB(wavSize));

    // A start that fails later leaves the earlier recordings alone.
    writeBytes(records + "sub", "a file, not a folder");
    recorder->RecordFile("sub/take.wav");
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_TRUE(std::filesystem::exists(mp3));
    EXPECT_TRUE(std::filesystem::exists(wav));

    recorder->btnPlayClick();
    EXPECT_EQ(host.played, (std::vector<std::string> {records + "sub/take.wav 0"}));
}

TEST_F(RecorderServerTest, ATypedNameIsUsedOnceAndNotListed)
{
    recorder->cbbAttributes->setCurrentIndex(28); // 44100 Hz, 8 bits, mono
    const std::string first = recordTone("typed.wav", 700);
    EXPECT_EQ(first, records + "typed.wav");
    EXPECT_FALSE(std::filesystem::exists(records + "RecLog.txt"));
    const auto probe = probeStream(first);
    EXPECT_EQ(probe.at("codec_name"), "pcm_u8");
    EXPECT_EQ(probe.at("channels"), "1");
    EXPECT_GT(soxStat(first, "trim 1.3 0.5").rms, 0.3);

    // The name now exists: Start makes a new one and lists it.
    host.title = "Jazz.pls";
    recorder->rgFormat->setItemIndex(0);
    const std::string second = recordTone("typed.wav", 700);
    EXPECT_NE(second, first);
    EXPECT_EQ(recLog(records).size(), 1u);
    EXPECT_EQ(recLog(records)[0].rfind("Jazz ", 0), 0u);
}

TEST_F(RecorderServerTest, Mp3FromAnEightBitFormatIsSound)
{
    recorder->rgFormat->setItemIndex(1);
    recorder->rgFormatClick();
    recorder->cbbAttributes->setCurrentIndex(17); // 22050 Hz, 8 bits, stereo
    const std::string mp3 = recordTone("eight.mp3", 600);
    const SoxStat stat = mp3Stat(mp3, "trim 1.3 0.5");
    EXPECT_NEAR(stat.rms, 0.354, 0.05);
    EXPECT_NEAR(stat.frequency, 600, 30);
    EXPECT_EQ(probeStream(mp3).at("sample_rate"), "22050");
}

// Stands in for a full disk: writes beyond limit bytes of a file are refused, as the disk refuses
// them, while the test's own folder stays usable. The process's limit comes back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

// The first refused write stops the recording; the file is finished with what landed (a WAV file's
// header counts it), the size counter shows the size on disk and the user is told once.
TEST_F(RecorderServerTest, AFullDiskStopsTheRecordingFinishesTheFileAndSaysSo)
{
    struct Case {
        const char *name;
        bool mp3;
        rlim_t limit;
    } cases[] = {{"full.wav", false, 100000}, {"full.mp3", true, 20000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        recorder->rgFormat->setItemIndex(c.mp3 ? 1 : 0);
        recorder->rgFormatClick();
        const std::string file = records + c.name;
        {
            FileSizeLimit limit(c.limit);
            recorder->RecordFile(c.name);
            ASSERT_TRUE(recorder->IsRecording());
            EXPECT_TRUE(pumpUntil([&] { return !recorder->IsRecording(); }, 30000));
            EXPECT_TRUE(pumpUntil([&] { return !host.messages.empty(); }, 5000));
        }
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(recorder->btnStart->isEnabled());
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
        EXPECT_EQ(size, static_cast<std::int64_t>(c.limit));
        EXPECT_EQ(recorder->lblSizeCounter->text().toStdString(), FormatSizeMB(size));
        EXPECT_NE(host.messages[0].find(file), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find(std::strerror(EFBIG)), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find(FormatSizeMB(size)), std::string::npos) << host.messages[0];
        EXPECT_EQ(probeStream(file).at("codec_name"), c.mp3 ? "mp3" : "pcm_s16le");
        if (!c.mp3) {
            EXPECT_EQ(readBytes(file).substr(54, 4), le32(static_cast<std::uint32_t>(size - 58)));
        }
    }
}

} // namespace
} // namespace ferlio
