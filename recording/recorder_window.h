#pragma once

// TfrmRecorder records what plays (or any other capture source) into a WAV file, or live into an
// MP3 file through the encoder; chooses the device, destination and connection and the line's
// volume; names recordings after the channel that plays and lists them in RecLog.txt of the record
// folder; converts a WAV recording to MP3 on Save As; plays a recording; writes the device report.
//
// The main window creates it on first use and drives it through RecordFile and StopRecording;
// IsRecording tells whether a recording runs (Stop enabled). Settings are read from User.ini
// [Record] on creation and written on destruction. A failing start leaves the window idle with the
// indicator off, no message and a log line. A write the disk refuses (a full disk) stops the
// recording at once: the file is finished with what landed, the size counter shows its size on disk
// and a message says so. Widgets keep the component names that language files
// use as keys. Main thread only.

#include "foundation/file_dialog_options.h"
#include "platform/audio/audio_system.h"
#include "recording/audio_mixer.h"
#include "recording/live_mp3_encoder.h"
#include "recording/recorder_host.h"
#include "recording/wave_in.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace ferlio {

class TRadioGroup;

class TfrmRecorder : public QDialog {
    Q_OBJECT
public:
    // host and audio must outlive the window.
    TfrmRecorder(TRecorderHost &host, platform::AudioSystem &audio, QWidget *parent = nullptr);
    ~TfrmRecorder() override;

    // Records into name ("" names it after the channel) when nothing records; with no folder set,
    // first sets the default folder (AppPath + "Record") and shows the window.
    void RecordFile(const std::string &name);
    void StopRecording();
    bool IsRecording() const;
    bool Mp3Available() const { return coder_ != nullptr; }

    void btnStartClick();
    void btnStopClick();
    void btnSaveAsClick();
    void btnCancelClick();
    void btnLocateClick();
    void btnBrowseClick();
    void btnDefaultClick();
    void btnPlayClick();
    void btnClearClick();
    void btnReportClick();
    void rgFormatClick();
    // Save As after the dialog: converts a WAV recording to an ".mp3" target, else copies.
    void SaveRecordingAs(const std::string &target);
    // Each recorded buffer.
    void WaveInData(const std::uint8_t *buffer, int bytes);

    // The record folder with a trailing '/'.
    std::string RecordFolder() const;
    TWaveIn &WaveIn() { return waveIn_; }
    TAudioMixer &Mixer() { return mixer_; }

    QLineEdit *edtPath;
    QComboBox *cbbRecFiles;
    QPushButton *btnStart, *btnStop, *btnSaveAs, *btnCancel, *btnLocate, *btnBrowse, *btnDefault, *btnPlay,
        *btnClear, *btnReport;
    TRadioGroup *rgFormat;
    QComboBox *cbbAttributes, *cbbDevice, *cbbDestination, *cbbConnection;
    QCheckBox *chkSelectMute;
    QSlider *trckbrVolume;
    QLabel *lblSizeCounter, *lblTimeCounter, *lblTempPath;
    QProgressBar *pbTransform;
    FileDialogOptions *dlgSave;

private:
    void buildForm();
    void connectCommands();
    void loadSettings();
    void saveSettings();

    // Devices, destinations and connections.
    void fillDevices();
    void fillDestinations();
    void fillConnections();
    void applyConnection();
    void applyVolume();
    void selectDefaultLine();
    bool selectDeviceLine(int device);
    int chosenDestination() const;

    // Recording.
    void setIdleControls(bool idle);
    void rollBackStart(const std::string &fileName);
    void formatChosen(int entry);
    void matchFileExtension();
    void showCounters(std::int64_t bytes);
    void writeFailed(const std::string &reason);
    void stopAfterWriteFailure();

    // The list of recordings.
    void loadRecLog();
    void saveRecLog();
    std::vector<std::string> recordedNames() const;
    void setRecordedNames(const std::vector<std::string> &names);

    TRecorderHost &host_;
    platform::AudioSystem &audio_;
    TAudioMixer mixer_;
    TWaveIn waveIn_;
    std::unique_ptr<TLameCoder> coder_;
    std::unique_ptr<TLiveMp3Encoder> mp3_;
    std::vector<TWaveInCaps> devices_;
    std::vector<int> deviceMixer_;
    std::vector<int> destinationMap_;
    std::int64_t wavBytes_ = 0;
    QElapsedTimer started_;
    bool recordingMp3_ = false;
    std::string recordingFile_;
    bool converting_ = false;
    // Why the disk refused the recording, "" while it takes it.
    std::string writeFailure_;
};

} // namespace ferlio
