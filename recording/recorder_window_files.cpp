// TfrmRecorder: the list of recordings, Save As, playing, clearing and the device report.

#include "recording/recorder_devices.h"
#include "recording/recorder_texts.h"
#include "recording/recorder_window.h"

#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/open_url.h"
#include "foundation/shared_routines.h"
#include "platform/fs/files.h"
#include "platform/text/line_list.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>

namespace ferlio {

namespace {

constexpr const char *kRecLogName = "RecLog.txt";

} // namespace

std::vector<std::string> TfrmRecorder::recordedNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < cbbRecFiles->count(); ++i)
        names.push_back(cbbRecFiles->itemText(i).toStdString());
    return names;
}

void TfrmRecorder::setRecordedNames(const std::vector<std::string> &names)
{
    const QString text = cbbRecFiles->currentText();
    cbbRecFiles->clear();
    for (const std::string &name : names)
        cbbRecFiles->addItem(QString::fromStdString(name));
    cbbRecFiles->setEditText(text);
}

void TfrmRecorder::loadRecLog()
{
    if (edtPath->text().isEmpty())
        return;
    if (const auto text = platform::readFile(RecordFolder() + kRecLogName)) {
        std::vector<std::string> names = platform::splitLines(*text);
        std::erase(names, std::string());
        setRecordedNames(names);
    }
}

void TfrmRecorder::saveRecLog()
{
    platform::writeFileAtomically(RecordFolder() + kRecLogName, platform::joinLines(recordedNames()));
}

void TfrmRecorder::btnSaveAsClick()
{
    const std::string source = RecordFolder() + cbbRecFiles->currentText().toStdString();
    std::error_code error;
    if (cbbRecFiles->currentText().isEmpty() || !std::filesystem::is_regular_file(source, error))
        return;
    int filterIndex = 1;
    const QStringList filters =
        QtFileFilter(QString::fromStdString(SaveAsFilter(LowerExtension(source) == ".mp3", filterIndex)))
            .split(";;");
    QString selected = filters.value(filterIndex - 1);
    const QString target = QFileDialog::getSaveFileName(
        this, dlgSave->title, QString::fromStdString(RecordFolder()), filters.join(";;"), &selected);
    if (!target.isEmpty())
        SaveRecordingAs(target.toStdString());
}

void TfrmRecorder::SaveRecordingAs(const std::string &target)
{
    const std::string source = RecordFolder() + cbbRecFiles->currentText().toStdString();
    std::error_code error;
    if (cbbRecFiles->currentText().isEmpty() || !std::filesystem::is_regular_file(source, error))
        return;
    if (LowerExtension(source) != ".mp3" && LowerExtension(target) == ".mp3" && coder_) {
        converting_ = true;
        btnStart->setEnabled(false);
        lblTempPath->setText(QString::fromStdString(LangStrings(103)));
        cbbRecFiles->hide();
        pbTransform->show();
        btnSaveAs->hide();
        btnCancel->show();
        coder_->InputFiles = {source};
        coder_->OutputFiles = {target};
        coder_->OnProgress = [this](TLameCoder &, int percent) { pbTransform->setValue(percent); };
        try {
            coder_->EncodeFiles();
        } catch (const std::exception &e) {
            LogException("TfrmRecorder.btnSaveAsClick(" + target + ")", e);
        }
        coder_->OnProgress = nullptr;
        pbTransform->reset();
        pbTransform->hide();
        cbbRecFiles->show();
        btnCancel->hide();
        btnSaveAs->show();
        lblTempPath->setText(QString::fromStdString(LangStrings(104)));
        converting_ = false;
        btnStart->setEnabled(!IsRecording());
        return;
    }
    if (std::filesystem::equivalent(source, target, error))
        return;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        WriteLog("TfrmRecorder.btnSaveAsClick(" + target + "): " + error.message(), true);
}

void TfrmRecorder::btnCancelClick()
{
    if (coder_)
        coder_->Cancel();
}

void TfrmRecorder::btnLocateClick()
{
    std::string folder = edtPath->text().toStdString();
    if (BrowseForFolder(LangStrings(112), this, folder))
        edtPath->setText(QString::fromStdString(folder));
}

void TfrmRecorder::btnBrowseClick()
{
    OpenURL(RecordFolder());
}

void TfrmRecorder::btnPlayClick()
{
    StopRecording();
    host_.PlayUrls(RecordFolder() + cbbRecFiles->currentText().toStdString(), '0');
}

void TfrmRecorder::btnClearClick()
{
    if (cbbRecFiles->count() == 0 || !AskYesNo(LangStrings(113), this))
        return;
    const std::string folder = RecordFolder();
    std::vector<std::string> kept;
    for (const std::string &name : recordedNames()) {
        // Only names of files in the record folder: an edited list must not reach other files.
        std::error_code error;
        const bool deleted = IsPlainFileName(name) && std::filesystem::remove(folder + name, error);
        if (!deleted)
            kept.push_back(name);
    }
    setRecordedNames(kept);
    if (kept.empty()) {
        std::error_code error;
        std::filesystem::remove(folder + kRecLogName, error);
        cbbRecFiles->setEditText("");
    } else {
        saveRecLog();
        cbbRecFiles->setCurrentIndex(0);
    }
}

void TfrmRecorder::btnReportClick()
{
    const int chosenMixer = mixer_.MixerId();
    const std::vector<std::string> lines = DeviceReportLines(mixer_, devices_);
    // The report went from mixer to mixer; the chosen line's mixer comes back, boxes unchanged.
    if (chosenMixer >= 0)
        mixer_.SetMixerId(chosenMixer);
    const std::string path = AppPath() + "Temp.txt";
    if (platform::writeFileAtomically(path, platform::joinLines(lines)))
        OpenURL(path);
}

} // namespace ferlio
