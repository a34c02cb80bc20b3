#include "recording/recorder_window.h"

#include "foundation/app_paths.h"
#include "foundation/controls/named_widgets.h"
#include "foundation/controls/radio_group.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"
#include "foundation/translate_form.h"
#include "platform/ini/ini_file.h"
#include "recording/recorder_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace ferlio {

namespace {

constexpr const char *kSection = "Record";
constexpr int kMaxVolume = 65535;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

using form::button;
using form::label;
using form::named;

} // namespace

TfrmRecorder::TfrmRecorder(TRecorderHost &host, platform::AudioSystem &audio, QWidget *parent)
    : QDialog(parent), host_(host), audio_(audio), mixer_(audio), waveIn_(audio)
{
    setObjectName("frmRecorder");
    setWindowTitle("Recorder");
    buildForm();
    TranslateForm(this);
    btnCancel->hide();
    pbTransform->hide();
    lblSizeCounter->clear();
    lblTimeCounter->clear();
    try {
        coder_ = std::make_unique<TLameCoder>();
        mp3_ = std::make_unique<TLiveMp3Encoder>(*coder_);
    } catch (const ELameError &) {
        // Without the encoder library the recorder offers WAV only.
    }
    for (int entry = 0; entry < kRecordFormatCount; ++entry)
        cbbAttributes->addItem(qs(RecordFormatText(entry)));
    connectCommands();
    loadSettings();
}

TfrmRecorder::~TfrmRecorder()
{
    StopRecording();
    waveIn_.OnData = nullptr;
    saveSettings();
}

void TfrmRecorder::buildForm()
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(label(this, "lblPath", "Record Directory:"), 0, 0);
    edtPath = named<QLineEdit>(this, "edtPath");
    grid->addWidget(edtPath, 0, 1, 1, 3);
    btnLocate = button(this, "btnLocate", "...");
    btnBrowse = button(this, "btnBrowse", "Open");
    grid->addWidget(btnLocate, 0, 4);
    grid->addWidget(btnBrowse, 0, 5);

    lblTempPath = label(this, "lblTempPath", "Save Location:");
    grid->addWidget(lblTempPath, 1, 0);
    cbbRecFiles = named<QComboBox>(this, "cbbRecFiles");
    cbbRecFiles->setEditable(true);
    pbTransform = named<QProgressBar>(this, "pbTransform");
    pbTransform->setRange(0, 100);
    // The progress bar lies over the file box while a recording is converted.
    grid->addWidget(cbbRecFiles, 1, 1, 1, 3);
    grid->addWidget(pbTransform, 1, 1, 1, 3);
    btnSaveAs = button(this, "btnSaveAs", "Save As...");
    btnCancel = button(this, "btnCancel", "Cancel");
    grid->addWidget(btnSaveAs, 1, 4);
    grid->addWidget(btnCancel, 1, 4);
    btnPlay = button(this, "btnPlay", "Play");
    grid->addWidget(btnPlay, 1, 5);

    rgFormat = named<TRadioGroup>(this, "rgFormat");
    rgFormat->setTitle("Format");
    rgFormat->setItems({"Wave", "MP3"});
    grid->addWidget(rgFormat, 2, 0, 2, 1);
    cbbAttributes = named<QComboBox>(this, "cbbAttributes");
    grid->addWidget(cbbAttributes, 2, 1, 1, 3);

    grid->addWidget(label(this, "lblDevice", "Device:"), 4, 0);
    cbbDevice = named<QComboBox>(this, "cbbDevice");
    grid->addWidget(cbbDevice, 4, 1, 1, 3);
    grid->addWidget(label(this, "lblDestination", "Destination:"), 5, 0);
    cbbDestination = named<QComboBox>(this, "cbbDestination");
    grid->addWidget(cbbDestination, 5, 1, 1, 3);
    grid->addWidget(label(this, "lblConnection", "Connection:"), 6, 0);
    cbbConnection = named<QComboBox>(this, "cbbConnection");
    grid->addWidget(cbbConnection, 6, 1, 1, 3);
    chkSelectMute = named<QCheckBox>(this, "chkSelectMute");
    chkSelectMute->setText("Select");
    grid->addWidget(chkSelectMute, 7, 1);
    trckbrVolume = named<QSlider>(this, "trckbrVolume");
    trckbrVolume->setOrientation(Qt::Vertical);
    trckbrVolume->setRange(0, kMaxVolume);
    // Shown upside down: the top is the loudest.
    trckbrVolume->setInvertedAppearance(true);
    grid->addWidget(trckbrVolume, 2, 4, 6, 1);

    lblSizeCounter = named<QLabel>(this, "lblSizeCounter");
    lblTimeCounter = named<QLabel>(this, "lblTimeCounter");
    grid->addWidget(lblSizeCounter, 8, 1);
    grid->addWidget(lblTimeCounter, 8, 2);

    auto *buttons = new QHBoxLayout;
    btnStart = button(this, "btnStart", "Start");
    btnStop = button(this, "btnStop", "Stop");
    btnDefault = button(this, "btnDefault", "Default");
    btnClear = button(this, "btnClear", "Clear");
    btnReport = button(this, "btnReport", "Report");
    for (QPushButton *b : {btnStart, btnStop, btnDefault, btnClear, btnReport})
        buttons->addWidget(b);
    grid->addLayout(buttons, 9, 0, 1, 6);
    btnStop->setEnabled(false);

    dlgSave = new FileDialogOptions("dlgSave", this);
}

void TfrmRecorder::connectCommands()
{
    connect(btnStart, &QPushButton::clicked, this, &TfrmRecorder::btnStartClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmRecorder::btnStopClick);
    connect(btnSaveAs, &QPushButton::clicked, this, &TfrmRecorder::btnSaveAsClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRecorder::btnCancelClick);
    connect(btnLocate, &QPushButton::clicked, this, &TfrmRecorder::btnLocateClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmRecorder::btnBrowseClick);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmRecorder::btnDefaultClick);
    connect(btnPlay, &QPushButton::clicked, this, &TfrmRecorder::btnPlayClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmRecorder::btnClearClick);
    connect(btnReport, &QPushButton::clicked, this, &TfrmRecorder::btnReportClick);
    connect(rgFormat, &TRadioGroup::itemIndexChanged, this, &TfrmRecorder::rgFormatClick);
    connect(cbbAttributes, &QComboBox::currentIndexChanged, this, &TfrmRecorder::formatChosen);
    connect(edtPath, &QLineEdit::textChanged, this, &TfrmRecorder::loadRecLog);
    connect(cbbDevice, &QComboBox::activated, this, [this] {
        fillDestinations();
        cbbDestination->setCurrentIndex(cbbDestination->count() > 0 ? 0 : -1);
        fillConnections();
        cbbConnection->setCurrentIndex(cbbConnection->count() > 0 ? 0 : -1);
        applyConnection();
    });
    connect(cbbDestination, &QComboBox::activated, this, [this] {
        fillConnections();
        cbbConnection->setCurrentIndex(cbbConnection->count() > 0 ? 0 : -1);
        applyConnection();
    });
    connect(cbbConnection, &QComboBox::activated, this, &TfrmRecorder::applyConnection);
    connect(trckbrVolume, &QSlider::valueChanged, this, &TfrmRecorder::applyVolume);
}

void TfrmRecorder::loadSettings()
{
    const platform::IniFile ini(GetUserIniFile());
    rgFormat->setItemIndex(std::clamp(ini.readInteger(kSection, "FileFormat", 1), 0, 1));
    if (rgFormat->itemIndex() == 1 && !coder_)
        rgFormat->setItemIndex(0);
    edtPath->setText(qs(ini.readString(kSection, "SavePath")));
    cbbRecFiles->setEditText(qs(ini.readString(kSection, "LastRecordFileName")));
    const int attributes = ini.readInteger(kSection, "Attributes", kDefaultRecordFormat);
    cbbAttributes->setCurrentIndex(attributes >= 0 && attributes < kRecordFormatCount ? attributes
                                                                                      : kDefaultRecordFormat);
    formatChosen(cbbAttributes->currentIndex());
    chkSelectMute->setChecked(ini.readBool(kSection, "SelectMute", true));

    fillDevices();
    if (cbbDevice->count() == 0)
        return;
    const int device = cbbDevice->findText(qs(ini.readString(kSection, "Device")), Qt::MatchExactly);
    if (device < 0) {
        selectDefaultLine();
        return;
    }
    cbbDevice->setCurrentIndex(device);
    fillDestinations();
    const int destination = ini.readInteger(kSection, "Destination", -1);
    cbbDestination->setCurrentIndex(destination >= 0 && destination < cbbDestination->count() ? destination
                                    : cbbDestination->count() > 0                             ? 0
                                                                                              : -1);
    fillConnections();
    const int connection = ini.readInteger(kSection, "Connection", -1);
    cbbConnection->setCurrentIndex(connection >= 0 && connection < cbbConnection->count() ? connection
                                   : cbbConnection->count() > 0                           ? 0
                                                                                          : -1);
    applyConnection();
}

void TfrmRecorder::saveSettings()
{
    platform::IniFile ini(GetUserIniFile());
    if (!ini.usable())
        return;
    ini.beginBatch();
    ini.writeInteger(kSection, "FileFormat", rgFormat->itemIndex());
    ini.writeString(kSection, "SavePath", edtPath->text().toStdString());
    ini.writeString(kSection, "LastRecordFileName", cbbRecFiles->currentText().toStdString());
    ini.writeInteger(kSection, "Attributes", cbbAttributes->currentIndex());
    ini.writeBool(kSection, "SelectMute", chkSelectMute->isChecked());
    ini.writeString(kSection, "Device", cbbDevice->currentText().toStdString());
    ini.writeInteger(kSection, "Destination", cbbDestination->currentIndex());
    ini.writeInteger(kSection, "Connection", cbbConnection->currentIndex());
    ini.endBatch();
}

} // namespace ferlio
