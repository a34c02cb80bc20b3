// The main window's commands: play commands (each ends in the video window), number buttons and
// their pages, the manual updates and the talking clock, the recorder, the secondary windows,
// hide and show, the close button and drops.

#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "foundation/app_paths.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/open_url.h"
#include "foundation/proxy_settings.h"
#include "foundation/shared_routines.h"
#include "mainwindow/about_dialog.h"
#include "mainwindow/adjust_time.h"
#include "mainwindow/close_dialog.h"
#include "mainwindow/main_commands.h"
#include "mainwindow/main_face_slider.h"
#include "mainwindow/main_hosts.h"
#include "mainwindow/main_timer.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/plan_list.h"
#include "mainwindow/plan_window.h"
#include "mainwindow/thread_notify.h"
#include "platform/audio/pulse_audio_system.h"
#include "platform/ini/ini_file.h"
#include "platform/text/ascii_text.h"
#include "playback/open_location_dialog.h"
#include "recording/file_info_window.h"
#include "recording/recorder_window.h"
#include "update/site_locations.h"
#include "update/update_data_window.h"
#include "video/ferlio_video.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace ferlio {

ChannelBinding ParseChannelBinding(const std::string &value)
{
    const size_t dash = value.find('-');
    const std::string number = value.substr(0, dash);
    ChannelBinding binding;
    char *end = nullptr;
    const long id = std::strtol(number.c_str(), &end, 10);
    binding.id = (!number.empty() && *end == 0 && id > 0 && id <= 0x7fffffff) ? static_cast<int>(id) : 0;
    if (dash != std::string::npos)
        binding.name = value.substr(dash + 1);
    return binding;
}

int PageAfter(int first, int step)
{
    const int next = first + step;
    return (next >= 0 && next <= 90) ? next : first;
}

namespace {

enum : int { kDownloadingSounds = 143 };

} // namespace

bool IsWebLocation(const std::string &text)
{
    const std::string lower = platform::lowerAscii(text.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// --- number buttons

void TfrmMain::SetNumberPage(int first)
{
    numberPageFirst_ = first;
    for (int i = 0; i < 10; ++i)
        lblNum[i].label->setText(QString::number(first + i));
    LoadChannelButtons();
}

void TfrmMain::PageUp()
{
    const int first = PageAfter(numberPageFirst_, -10);
    if (first != numberPageFirst_)
        SetNumberPage(first);
}

void TfrmMain::PageDown()
{
    const int first = PageAfter(numberPageFirst_, 10);
    if (first != numberPageFirst_)
        SetNumberPage(first);
}

void TfrmMain::LoadChannelButtons()
{
    platform::IniFile userIni(GetUserIniFile());
    if (!userIni.sectionExists("Channel")) {
        for (NumberButton &button : lblNum)
            button.tag = 0, button.hint.clear();
        playList_->Tree().BindChannelLabels([this](int index, int id, const std::string &caption) {
            if (index >= 0 && index < 10) {
                lblNum[index].tag = id;
                lblNum[index].hint = QString::fromStdString(caption);
            }
        });
        return;
    }
    for (NumberButton &button : lblNum) {
        const ChannelBinding binding =
            ParseChannelBinding(userIni.readString("Channel", button.label->text().toStdString(), ""));
        button.tag = binding.id;
        button.hint = QString::fromStdString(binding.name);
    }
}

void TfrmMain::PlayNumberButton(int index)
{
    if (index < 0 || index >= 10)
        return;
    GetPlanList().UserPlayNotify();
    if (!playList_->IsTreeVisible()) {
        const int entry = lblNum[index].label->text().toInt() - 1;
        if (entry >= 0 && entry < playList_->MusicCount()) {
            playList_->SelectMusic(entry);
            playback_->PlayListItem();
        }
        return;
    }
    if (lblNum[index].tag > 0)
        playback_->PlayChannel(lblNum[index].tag);
}

// --- play commands

void TfrmMain::nPlayClick()
{
    GetPlanList().UserPlayNotify();
    if (playback_->State().ChannelID != 0 || !playback_->GetCurUrlText().empty()) {
        playback_->PlayPause();
        return;
    }
    const int id = playList_->MoveNext(0);
    if (id == 0)
        return;
    playback_->SelectChannel(id);
    playback_->Play();
}

void TfrmMain::nStopClick()
{
    GetPlanList().UserPlayNotify();
    playback_->StopPlay();
}

void TfrmMain::nPauseClick()
{
    GetPlanList().UserPlayNotify();
    playback_->Pause();
}

void TfrmMain::nNextClick()
{
    GetPlanList().UserPlayNotify();
    playback_->PlayNext();
}

void TfrmMain::nPreviewClick()
{
    GetPlanList().UserPlayNotify();
    playback_->PlayPrevious();
}

void TfrmMain::nMuteClick()
{
    playback_->SetMute(!playback_->GetMute());
    update();
}

void TfrmMain::stepVolume(int sign)
{
    const int volume =
        std::clamp(playback_->GetVolume() + sign * VolumeStep(skin().description.StepNum), 0, 100);
    playback_->SetVolume(volume);
    PlaceVolumeSlide();
    showVolumeText(playback_->GetVolume());
}

void TfrmMain::nIncVolClick()
{
    stepVolume(1);
}

void TfrmMain::nDecVolClick()
{
    stepVolume(-1);
}

void TfrmMain::nOpenFilesClick()
{
    GetPlanList().UserPlayNotify();
    if (!playList_->OpenMusicFiles())
        return;
    playList_->SetTreeVisible(false);
    QCoreApplication::processEvents();
    playList_->SelectMusic(0);
    playback_->PlayListItem();
    update();
}

void TfrmMain::nOpenDirClick()
{
    std::string folder = lastFolder_;
    if (ChooseFolder)
        folder = ChooseFolder(LangStrings(29), lastFolder_);
    else if (!BrowseForFolder(LangStrings(29), this, folder))
        folder.clear();
    if (folder.empty())
        return;
    lastFolder_ = folder;
    GetPlanList().UserPlayNotify();
    playList_->SetTreeVisible(false);
    playList_->OpenMusicFolder(folder);
    playback_->PlayListItem();
    update();
}

void TfrmMain::nOpenUrlClick()
{
    GetPlanList().UserPlayNotify();
    std::string url;
    char code = '0';
    bool ok = false;
    if (ExecOpenUrl) {
        ok = ExecOpenUrl(url, code);
    } else {
        TfrmOpenUrl dialog(this);
        ok = dialog.exec() == QDialog::Accepted;
        if (ok) {
            url = dialog.cbbUrl->currentText().trimmed().toStdString();
            code = dialog.StreamFormat();
        }
    }
    if (ok && !url.empty())
        playback_->PlayUrls(url, "", code);
}

void TfrmMain::nSwitchModeClick()
{
    playList_->SetTreeVisible(!playList_->IsTreeVisible());
    update();
}

void TfrmMain::nShowTreeClick()
{
    Command(MainCommand::ShowPlayList).setChecked(!playList_->isVisible());
    settings_.PlayListVisible = Command(MainCommand::ShowPlayList).isChecked();
    playList_->setVisible(settings_.PlayListVisible);
    update();
}

// --- updates and the talking clock

void TfrmMain::nUpdateDataClick()
{
    updateResults_->nUpdateDataClick();
}

void TfrmMain::nUpdateBinClick()
{
    updateResults_->nUpdateBinClick();
}

void TfrmMain::nTalkingClockClick()
{
    if (TalkingClockSoundsReady())
        SayTime();
    else
        ShowInfo(LangStrings(kDownloadingSounds), this);
}

// --- recorder

void TfrmMain::nRecorderClick()
{
    if (!recorder_) {
        if (!audio_)
            audio_ = std::make_unique<platform::PulseAudioSystem>();
        recorder_ = new TfrmRecorder(*recorderHost_, *audio_, this);
        recorder_->setWindowFlag(Qt::Window);
    }
    recorder_->show();
    recorder_->raise();
}

bool TfrmMain::IsRecording() const
{
    return recorder_ && recorder_->IsRecording();
}

void TfrmMain::StartRecord(const std::string &fileName)
{
    if (!recorder_) {
        nRecorderClick();
    }
    recorder_->RecordFile(fileName);
    update();
}

void TfrmMain::StopRecord()
{
    if (recorder_)
        recorder_->StopRecording();
    update();
}

void TfrmMain::ToggleRecord()
{
    if (IsRecording()) {
        StopRecord();
        GetPlanList().UserRecordNotify();
    } else {
        StartRecord();
    }
}

// --- secondary windows

void TfrmMain::nTaskClick()
{
    if (!task_) {
        task_ = new TfrmTask(*planHost_, GetPlanList(), this);
        task_->setWindowFlag(Qt::Window);
    }
    task_->show();
    task_->raise();
}

void TfrmMain::ShowFileInfo(const std::string &fileName)
{
    if (!fileInfo_) {
        fileInfo_ = new TfrmFileInfo(this);
        fileInfo_->setWindowFlag(Qt::Window);
    }
    fileInfo_->SetFileName(fileName);
    fileInfo_->show();
    fileInfo_->raise();
}

bool TfrmMain::ExecUpdateData(std::string &url)
{
    if (ExecUpdateDataDialog)
        return ExecUpdateDataDialog(url);
    TfrmUpdateData dialog(this);
    if (!url.empty())
        dialog.cbbUrl->setCurrentText(QString::fromStdString(url));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    url = dialog.cbbUrl->currentText().trimmed().toStdString();
    return !url.empty();
}

// The windows of the options, about, close and time-adjustment dialogs are built elsewhere; their
// menu items stay disabled until they are wired here.
void TfrmMain::ShowOptions(int page)
{
    if (!optionsWindow_)
        optionsWindow_ = new TfrmOptions(*optionsHost_, this);
    optionsWindow_->ShowPage(page);
}
void TfrmMain::nOptionsClick()
{
    ShowOptions(-1);
}
void TfrmMain::nAutoShutDownClick()
{
    ShowOptions(1);
}
void TfrmMain::nAutoTalkingClockClick()
{
    ShowOptions(1);
}
void TfrmMain::nAdjustTimeClick()
{
    if (!adjustTime_)
        adjustTime_ = new TfrmAdjustTime(this);
    adjustTime_->show();
    adjustTime_->raise();
}
void TfrmMain::nAboutClick()
{
    TfrmAbout about(SiteLocations().Website, this);
    about.exec();
}

void TfrmMain::nAlwaysOnTopClick()
{
    SetAlwaysOnTop(Command(MainCommand::AlwaysOnTop).isChecked());
}

void TfrmMain::SetAlwaysOnTop(bool on)
{
    Command(MainCommand::AlwaysOnTop).setChecked(on);
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag unmaps the window.
    if (shown)
        show();
}

void TfrmMain::nProxyClick()
{
    if (Command(MainCommand::Proxy).isChecked()) {
        SetPlayersProxyEnabled(false);
    } else if (!GetRealProxyStr().empty() || !GetWmpProxyStr().empty()) {
        SetPlayersProxyEnabled(true);
    } else {
        ShowOptions(1);
    }
}

namespace {

void openSitePage(const std::string &base, const std::string &suffix)
{
    if (!base.empty())
        OpenWebLocation(base + suffix);
}

} // namespace

void TfrmMain::nSubmitRadioClick()
{
    openSitePage(SiteLocations().SubmitRadio, "");
}
void TfrmMain::nReportQuestionClick()
{
    openSitePage(SiteLocations().Question, "");
}
void TfrmMain::nQavuClick()
{
    openSitePage(SiteLocations().WebFM, "");
}
void TfrmMain::nHelpClick()
{
    openSitePage(SiteLocations().Website, "/help/");
}
void TfrmMain::nSponsorUsClick()
{
    openSitePage(SiteLocations().Website, "/sponsor.htm");
}

// --- hide and show

void TfrmMain::nExitClick()
{
    close();
}

void TfrmMain::CloseButtonClick()
{
    if (!settings_.NotShowCloseForm) {
        TfrmClose dialog(settings_.CloseToTray, this);
        if (dialog.exec() == QDialog::Accepted) {
            settings_.NotShowCloseForm = dialog.ckbNotShow->isChecked();
            settings_.CloseToTray = dialog.rbMinimize->isChecked();
        }
    }
    if (settings_.CloseToTray) {
        // Without a tray, hiding minimises to the task bar instead.
        if (tiTray)
            SetTrayIconVisible(true);
        nHideClick();
    } else {
        close();
    }
}

bool TfrmMain::MainWindowShown() const
{
    return Command(MainCommand::Hide).isVisible();
}

void TfrmMain::nHideClick()
{
    Command(MainCommand::Show).setVisible(true);
    if (TrayIconShown()) {
        playList_->hide();
        hide();
    } else {
        // Without a tray icon the task bar is the way back.
        showMinimized();
        playList_->showMinimized();
    }
    timer_->State.TrimCountdown = 1;
    Command(MainCommand::Hide).setVisible(false);
}

void TfrmMain::nShowClick()
{
    if (!skinLoaded_)
        return;
    Command(MainCommand::Hide).setVisible(true);
    timer_->State.InfoBarCountdown = 5;
    if (!isVisible() || isMinimized()) {
        showNormal();
        if (settings_.PlayListVisible)
            playList_->showNormal();
    }
    if (Command(MainCommand::AlwaysOnTop).isChecked())
        SetAlwaysOnTop(true);
    raise();
    activateWindow();
    Command(MainCommand::Show).setVisible(false);
}

void TfrmMain::nHideAllClick()
{
    if (hiddenAll_) {
        if (settings_.TrayIconVisible && tiTray)
            tiTray->show();
        nShowClick();
        hiddenAll_ = false;
        return;
    }
    nHideClick();
    if (settings_.TrayIconVisible && tiTray)
        tiTray->hide();
    hiddenAll_ = true;
}

// --- drops

void TfrmMain::DropURLFiles(const std::string &url, const std::string &title,
                            const std::vector<std::string> &files)
{
    const std::string name = !url.empty() ? url : (files.empty() ? std::string() : files.front());
    if (name.empty())
        return;
    const std::string lower = platform::lowerAscii(name);
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".zip") == 0) {
        playList_->Commands().ManualUpdateData(nullptr, name);
        return;
    }
    playback_->PlayDropped(url, title, files);
}

} // namespace ferlio
