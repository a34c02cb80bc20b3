// TfrmRecorder: starting and stopping a recording, the recorded sound and the format choice.

#include "recording/recorder_texts.h"
#include "recording/recorder_window.h"

#include "foundation/app_paths.h"
#include "foundation/controls/radio_group.h"
#include "foundation/lang_messages.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace ferlio {

namespace {

bool fileExists(const std::string &path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

std::string TfrmRecorder::RecordFolder() const
{
    return IncludeTrailingBackslash(edtPath->text().toStdString());
}

bool TfrmRecorder::IsRecording() const
{
    return btnStop->isEnabled();
}

void TfrmRecorder::RecordFile(const std::string &name)
{
    // A fresh installation has no record folder yet: a timed or planned recording must not be lost.
    if (edtPath->text().isEmpty()) {
        edtPath->setText(QString::fromStdString(AppPath() + "Record"));
        show();
    }
    if (!btnStart->isEnabled())
        return;
    cbbRecFiles->setEditText(QString::fromStdString(name));
    btnStart->click();
}

void TfrmRecorder::btnStartClick()
{
    if (edtPath->text().isEmpty())
        edtPath->setText(QString::fromStdString(AppPath() + "Record"));
    const std::string folder = RecordFolder();
    std::string name = cbbRecFiles->currentText().toStdString();
    std::error_code error;
    if (name.empty() || fileExists(folder + name)) {
        name = MakeRecordFileName(host_.GetCurTitle(), GetNowStamp(), rgFormat->itemIndex() == 1);
        std::vector<std::string> names = recordedNames();
        names.insert(names.begin(), name);
        setRecordedNames(names);
        cbbRecFiles->setEditText(QString::fromStdString(name));
        std::filesystem::create_directories(folder, error);
        saveRecLog();
    }
    const std::string fileName = folder + name;
    recordingMp3_ = LowerExtension(name) == ".mp3";
    try {
        std::filesystem::create_directories(folder, error);
        setIdleControls(false);
        host_.DrawPlayState(piRecording);
        if (recordingMp3_) {
            if (!mp3_)
                throw ELameError(kLoadLameErrorText);
            mp3_->Start(fileName, waveIn_.Format());
            waveIn_.AutoSaveFile = false;
        } else {
            wavBytes_ = TWaveFileStream::kWrittenHeaderSize;
            waveIn_.AutoSaveFile = true;
            waveIn_.FileName = fileName;
        }
        // Bound at every start: an earlier MP3 recording detached it at its end.
        waveIn_.OnData = [this](const std::uint8_t *buffer, int bytes) { WaveInData(buffer, bytes); };
        waveIn_.OnWriteFailed = [this](const std::string &reason) { writeFailed(reason); };
        writeFailure_.clear();
        waveIn_.DeviceID = cbbDevice->currentIndex();
        // By name: the server's list may have changed since the box was filled.
        waveIn_.DeviceName = waveIn_.DeviceID >= 0 && waveIn_.DeviceID < static_cast<int>(devices_.size())
                                 ? devices_[static_cast<std::size_t>(waveIn_.DeviceID)].SourceName
                                 : std::string();
        recordingFile_ = fileName;
        waveIn_.Start();
        started_.start();
        showCounters(recordingMp3_ ? 0 : wavBytes_);
        btnStop->setEnabled(true);
    } catch (const std::exception &e) {
        LogException("TfrmRecorder.btnStartClick(" + fileName + ")", e);
        rollBackStart(fileName);
    }
}

void TfrmRecorder::rollBackStart(const std::string &fileName)
{
    waveIn_.OnData = nullptr;
    if (recordingMp3_ && mp3_)
        mp3_->Abort();
    // The file was made by this start (an existing name is never recorded over); an empty one goes.
    std::error_code error;
    if (!recordingMp3_ &&
        std::filesystem::file_size(fileName, error) <= TWaveFileStream::kWrittenHeaderSize && !error)
        std::filesystem::remove(fileName, error);
    recordingFile_.clear();
    host_.DrawPlayState(piNotRecording);
    setIdleControls(true);
    btnStop->setEnabled(false);
}

void TfrmRecorder::btnStopClick()
{
    StopRecording();
    host_.UserRecordNotify();
}

void TfrmRecorder::StopRecording()
{
    if (!btnStop->isEnabled())
        return;
    btnStop->setEnabled(false);
    try {
        // Hands over the rest of the sound; a WAV file gets its final header.
        waveIn_.Stop();
    } catch (const std::exception &e) {
        LogException("TfrmRecorder.StopRecording", e);
    }
    host_.DrawPlayState(piNotRecording);
    if (recordingMp3_ && mp3_) {
        waveIn_.OnData = nullptr;
        try {
            mp3_->Finish();
        } catch (const std::exception &e) {
            LogException("TfrmRecorder.StopRecording(" + recordingFile_ + ")", e);
        }
    }
    recordingFile_.clear();
    setIdleControls(true);
}

void TfrmRecorder::WaveInData(const std::uint8_t *buffer, int bytes)
{
    if (!writeFailure_.empty())
        return;
    if (recordingMp3_) {
        try {
            mp3_->Feed(buffer, bytes);
        } catch (const std::exception &e) {
            LogException("TfrmRecorder.WaveInData(" + recordingFile_ + ")", e);
            writeFailed(e.what());
            return;
        }
        showCounters(mp3_->FileSize());
    } else {
        wavBytes_ += bytes;
        showCounters(wavBytes_);
    }
}

void TfrmRecorder::writeFailed(const std::string &reason)
{
    if (!writeFailure_.empty())
        return;
    writeFailure_ = reason.empty() ? std::string("write error") : reason;
    // Not inside the wave-in component's own delivery, which the stop would reenter.
    QMetaObject::invokeMethod(this, &TfrmRecorder::stopAfterWriteFailure, Qt::QueuedConnection);
}

void TfrmRecorder::stopAfterWriteFailure()
{
    const std::string fileName =
        recordingFile_.empty() ? RecordFolder() + cbbRecFiles->currentText().toStdString() : recordingFile_;
    if (IsRecording()) {
        StopRecording();
        host_.UserRecordNotify();
    }
    std::error_code error;
    const auto onDisk = std::filesystem::file_size(fileName, error);
    const std::string size = FormatSizeMB(error ? 0 : static_cast<std::int64_t>(onDisk));
    lblSizeCounter->setText(QString::fromStdString(size));
    const std::string text = LangMessage(
        "RecordingWriteFailed",
        "The recording stopped: %s cannot be written (%s). The file keeps what was recorded, %s on disk.",
        {fileName, writeFailure_, size});
    WriteLog(text, true);
    host_.ShowMessage(text);
}

void TfrmRecorder::showCounters(std::int64_t bytes)
{
    lblSizeCounter->setText(QString::fromStdString(FormatSizeMB(bytes)));
    lblTimeCounter->setText(
        QString::fromStdString(FormatElapsed(started_.isValid() ? started_.elapsed() / 1000 : 0)));
}

void TfrmRecorder::setIdleControls(bool idle)
{
    for (QWidget *widget : std::initializer_list<QWidget *> {btnStart, edtPath, btnSaveAs, cbbRecFiles,
                                                             btnLocate, cbbAttributes, rgFormat, btnDefault,
                                                             cbbDevice, cbbDestination, cbbConnection})
        widget->setEnabled(idle);
    // A conversion uses the encoder; no recording may start meanwhile.
    if (converting_)
        btnStart->setEnabled(false);
}

void TfrmRecorder::formatChosen(int entry)
{
    if (entry < 0 || entry >= kRecordFormatCount)
        return;
    const TRecordFormat format = RecordFormatOf(entry);
    try {
        waveIn_.SetSamplesPerSec(format.rate);
        waveIn_.SetBitsperSample(format.bits);
        waveIn_.SetChannels(format.channels);
    } catch (const std::exception &e) {
        LogException("TfrmRecorder.cbbAttributesChange", e);
    }
}

void TfrmRecorder::rgFormatClick()
{
    if (rgFormat->itemIndex() == 1) {
        if (coder_)
            cbbAttributes->setCurrentIndex(kDefaultRecordFormat);
        else
            rgFormat->setItemIndex(0);
    }
    matchFileExtension();
}

void TfrmRecorder::matchFileExtension()
{
    std::string name = cbbRecFiles->currentText().toStdString();
    if (name.empty() || fileExists(RecordFolder() + name))
        return;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos)
        name.erase(dot);
    name += rgFormat->itemIndex() == 1 ? ".mp3" : ".wav";
    cbbRecFiles->setEditText(QString::fromStdString(name));
}

void TfrmRecorder::btnDefaultClick()
{
    rgFormat->setItemIndex(1);
    rgFormatClick();
    cbbAttributes->setCurrentIndex(kDefaultRecordFormat);
    fillDevices();
    selectDefaultLine();
}

} // namespace ferlio
