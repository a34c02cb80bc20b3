#include "video/ferlio_video.h"

#include "channels/location_list.h"
#include "channels/playlist_tree_commands.h"
#include "foundation/app_paths.h"
#include "foundation/controls/drop_url_files_target.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"
#include "foundation/translate_form.h"
#include "platform/text/line_list.h"
#include "playback/engines/engine_factory.h"
#include "playback/engines/flv_player.h"
#include "playback/engines/web_player.h"
#include "playback/location_classifier.h"
#include "playback/open_location_dialog.h"
#include "playback/resolve_location.h"
#include "recording/wave_out.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace ferlio {

namespace {

bool fileExists(const std::string &path)
{
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

// Restores the cursor however PlayCurURL leaves.
class WaitCursor {
public:
    explicit WaitCursor(bool on) : on_(on)
    {
        if (on_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool on_;
};

std::string fileNameOf(const std::string &location)
{
    auto slash = location.find_last_of("/\\");
    return slash == std::string::npos ? location : location.substr(slash + 1);
}

} // namespace

TfrmFerlioVideo::TfrmFerlioVideo(VideoHost &host) : QWidget(nullptr), host_(host)
{
    Now = [] { return platform::nowDateTime(); };
    CreateEngine = [](char code, QWidget *panel) { return MakeEngine(EngineKindOf(code), panel); };
    ExecOpenUrl = [this](std::string &url, char &code) {
        TfrmOpenUrl dialog(this);
        dialog.cbbUrl->setEditText(QString::fromStdString(url));
        if (dialog.exec() != QDialog::Accepted || dialog.cbbUrl->currentText().isEmpty())
            return false;
        url = dialog.cbbUrl->currentText().toStdString();
        code = dialog.StreamFormat();
        return true;
    };
    BuildForm();
    TranslateForm(this);
}

TfrmFerlioVideo::~TfrmFerlioVideo()
{
    if (appFilterInstalled_)
        qApp->removeEventFilter(this);
    tmrCheck->stop();
    // While the window is whole: an engine's destructor may still process events.
    for (QPointer<TPlayer> &old : retired_)
        delete old.data();
    if (engine_) {
        engine_->OnStateChange = nullptr;
        TPlayer *engine = engine_;
        engine_ = nullptr;
        delete engine;
    }
}

void TfrmFerlioVideo::ApplySettings(const TVideoSettings &settings)
{
    SetSoundEnabled(settings.EnableSound);
    SetVolume(settings.Volume);
    SetBalance(settings.Balance);
}

// --- sources

bool TfrmFerlioVideo::LoadChannel(int id)
{
    try {
        SelectTableForId(rblData, id);
        rblData.ClearFields();
        if (rblData.Open()) {
            rblData.LoadByID(id);
            rblData.Close();
        }
        UrlList = SplitList(rblData.VStreamURL);
        UrlIndex = FirstLocation();
        StreamFormat = GetCurrentFormat();
        return !UrlList.empty();
    } catch (const std::exception &e) {
        LogException("TfrmVideo.LoadChannel", e);
        return false;
    }
}

int TfrmFerlioVideo::FirstLocation() const
{
    for (size_t i = 0; i < UrlList.size(); ++i)
        if (!UrlList[i].empty())
            return static_cast<int>(i);
    return 0;
}

void TfrmFerlioVideo::PlayChannel(int id)
{
    UserStopped = false;
    RetryCount = 0;
    HasPlayed = false;
    if (!LoadChannel(id) || UrlList[UrlIndex].empty()) {
        WriteLog("TfrmVideo.PlayChannel(" + std::to_string(id) + "): no location to play", true);
        return;
    }
    ChannelID = id;
    PlayCurURL();
}

void TfrmFerlioVideo::PlayFile(const std::string &file)
{
    UserStopped = false;
    rblData.ClearFields();
    UrlIndex = 0;
    UrlList = {file};
    StreamFormat = '0';
    PlayCurURL();
}

void TfrmFerlioVideo::PlayListItem()
{
    std::string file = host_.GetCurrentMusic();
    if (!musicWalk_) {
        failedMusic_.clear();
    } else if (failedMusic_.count(file)) {
        // Every entry failed since one last played: the walk would go round for ever.
        WriteLog("TfrmVideo.PlayListItem: no entry of the music list plays", true);
        StopPlay();
        return;
    }
    // Music-list lines may also be locations; they go to the player as they stand.
    if (fileExists(file) || file.find("://") != std::string::npos) {
        ChannelID = -1;
        PlayFile(file);
        return;
    }
    ShowTitle(ExtractFileNameNoExt(file), file);
    StopPlay();
}

void TfrmFerlioVideo::PlayUrls(const std::string &urls, const std::string &stationName, char code)
{
    ChannelID = 0;
    rblData.ClearFields();
    rblData.VRadioName = stationName;
    UrlList = platform::splitLines(urls);
    UrlIndex = FirstLocation();
    StreamFormat = code;
    PlayCurURL();
}

void TfrmFerlioVideo::Play()
{
    UserStopped = false;
    RetryCount = 0;
    if (ChannelID > 0)
        PlayChannel(ChannelID);
    else if (ChannelID < 0)
        PlayListItem();
    else
        PlayCurURL();
}

void TfrmFerlioVideo::PlayNext(int hint)
{
    int next = host_.MoveNext(hint);
    if (next > 0)
        PlayChannel(next);
    else if (next < 0)
        PlayListItem();
}

void TfrmFerlioVideo::PlayPrevious()
{
    int previous = host_.MovePrevious();
    if (previous > 0)
        PlayChannel(previous);
    else if (previous < 0)
        PlayListItem();
}

std::string TfrmFerlioVideo::GetCurUrlText() const
{
    if (ChannelID > 0 || UrlList.empty())
        return {};
    return std::string(1, StreamFormat) + "," + UrlList[0];
}

void TfrmFerlioVideo::SetUrlText(const std::string &text)
{
    if (text.empty())
        return;
    auto comma = text.find(',');
    std::string locations = text;
    if (comma == 1) {
        StreamFormat = text[0];
        // The whole rest, so that a location holding a comma comes back whole.
        locations = text.substr(2);
    } else {
        StreamFormat = '0';
    }
    UrlList = platform::splitLines(locations);
    UrlIndex = FirstLocation();
}

std::string TfrmFerlioVideo::GetCurTitle() const
{
    if (!rblData.VRadioName.empty())
        return rblData.VRadioName;
    return fileNameOf(CurrentLocation());
}

char TfrmFerlioVideo::GetCurrentFormat() const
{
    return rblData.VFormat.empty() ? '0' : rblData.VFormat[0];
}

bool TfrmFerlioVideo::IsVideoWanted() const
{
    return host_.VideoFormVisible() && VideoAllowed && !dynamic_cast<TFlvPlayer *>(engine_);
}

std::string TfrmFerlioVideo::CurrentLocation() const
{
    if (UrlIndex < 0 || UrlIndex >= static_cast<int>(UrlList.size()))
        return {};
    return UrlList[UrlIndex];
}

std::string StripNoVideo(const std::string &location)
{
    std::string stripped = ReplaceAll(location, "?novideo&", "?");
    stripped = ReplaceAll(stripped, "?novideo", "");
    return ReplaceAll(stripped, "&novideo", "");
}

void TfrmFerlioVideo::PlayCurURL()
{
    std::string location = CurrentLocation();
    if (location.empty())
        return;
    const unsigned generation = ++generation_;
    CancelAsking();
    const auto cancel = asking_ = std::make_shared<std::atomic<bool>>(false);
    tmrCheck->stop();
    RetryCountdown = 0;
    host_.SetRetryCountdown(0);
    ConnectStart = Now();
    IsLocalFile = fileExists(location);
    WaitCursor cursor(!IsLocalFile);
    try {
        host_.SetTrayAnimate(false);
        host_.SetSpeedText("");
        host_.SetElapsed("00:00:00");
        host_.SetProgressPosition(0);
        host_.RepaintMain();
        if (!IsLocalFile) {
            PlayPromptSound("waiting.wav", true);
            ShowStateText(30);
        }
        ShowStationTitle();

        std::string stripped = StripNoVideo(location);
        VideoAllowed = stripped.size() == location.size();
        const ResolvedLocation resolved = ResolveLocation(stripped, StreamFormat, IsLocalFile, *cancel);
        const char code = resolved.code;
        // Events were handled while the classifier downloaded or the server was asked: a newer
        // start or a user stop won.
        if (generation != generation_)
            return;

        if (engine_ && EngineFormat != code)
            FreeEngine();
        if (!engine_) {
            engine_ = CreateEngine(code, pnlStretch).release();
            EngineFormat = 0;
        }
        if (!engine_->IsAvailable()) {
            WriteLog("TfrmVideo.PlayCurURL: the engine for code " + std::string(1, code) +
                         " is not available",
                     true);
            return;
        }
        if (code != EngineFormat) {
            EngineFormat = code;
            engine_->OnStateChange = [this](TPlayer *sender, int state) { PlayerStateChange(sender, state); };
        }
        if (auto *web = dynamic_cast<TWebPlayer *>(engine_)) {
            web->SetPageUrl(resolved.page);
            web->PageFormat = code;
        }
        engine_->SetMute(Mute);
        engine_->SetVolume(Volume);
        engine_->SetBalance(Balance);
        engine_->VideoVisible = IsVideoWanted();
        tmrCheck->start();
        engine_->SetUrl(resolved.stream);
    } catch (const std::exception &e) {
        LogException("TfrmVideo.PlayCurURL", e);
    }
}

void TfrmFerlioVideo::CancelAsking()
{
    if (asking_)
        *asking_ = true;
    asking_.reset();
}

void TfrmFerlioVideo::FreeEngine()
{
    TPlayer *old = engine_;
    engine_ = nullptr;
    EngineFormat = 0;
    old->OnStateChange = nullptr;
    try {
        old->Stop();
    } catch (const std::exception &e) {
        LogException("TfrmVideo.FreeEngine", e);
    }
    old->hide();
    // Never inside its own event: the engine may be the sender of the state being handled.
    old->deleteLater();
    std::erase_if(retired_, [](const QPointer<TPlayer> &p) { return p.isNull(); });
    retired_.emplace_back(old);
}

void TfrmFerlioVideo::dropURLFilesDrop(const std::string &url, const std::string &title,
                                       const std::vector<std::string> &files)
{
    host_.UserPlayNotify();
    if (!url.empty()) {
        std::string location = url;
        StreamFormat = ClassifyStreamUrl(location);
        if (StreamFormat == '0') {
            std::string text = location;
            char code = '0';
            if (ExecOpenUrl && ExecOpenUrl(text, code) && !text.empty())
                PlayUrls(text, "", code);
        } else {
            PlayUrls(location, title, '0');
        }
        return;
    }
    if (files.empty())
        return;
    if (host_.ReplaceMusicFiles(files) > 0) {
        host_.SetMusicIndex(0);
        PlayListItem();
    }
}

} // namespace ferlio
