/*
 * Turns a chosen source into a running engine. A channel record, a music-list entry, a free list
 * or a drop each fills state_ with locations, an index and a format code, and starts that find a
 * location end in PlayCurURL, which resolves it, reuses or replaces the engine and hands it the
 * stream. ChannelID records the kind of source, so Play can start it again. Resolving a location
 * may handle events, so a newer command can run inside an older start; generation_ and asking_ let
 * the older one notice and give up.
 */
#include "video/playback.h"

#include "channels/location_list.h"
#include "channels/playlist_tree_commands.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"
#include "platform/text/line_list.h"
#include "playback/engines/engine_factory.h"
#include "playback/engines/flv_player.h"
#include "playback/engines/web_player.h"
#include "playback/location_classifier.h"
#include "playback/open_location_dialog.h"
#include "playback/resolve_location.h"
#include "recording/wave_out.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

namespace ferlio {

namespace {

// False for an empty path and for a directory, so only a regular file counts as local.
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

TPlayback::TPlayback(VideoHost &host) : QObject(nullptr), host_(host)
{
    Now = [] { return platform::nowDateTime(); };
    CreateEngine = [](char code, QWidget *panel) { return MakeEngine(EngineKindOf(code), panel); };
    // Cancel or an empty text returns false and leaves url and code as the caller passed them.
    ExecOpenUrl = [this](std::string &url, char &code) {
        TfrmOpenUrl dialog(panel_ ? panel_->window() : nullptr);
        dialog.cbbUrl->setEditText(QString::fromStdString(url));
        if (dialog.exec() != QDialog::Accepted || dialog.cbbUrl->currentText().isEmpty())
            return false;
        url = dialog.cbbUrl->currentText().toStdString();
        code = dialog.StreamFormat();
        return true;
    };
    tmrCheck = new QTimer(this);
    tmrCheck->setObjectName("tmrCheck");
    tmrCheck->setInterval(1000);
    connect(tmrCheck, &QTimer::timeout, this, [this] { tmrCheckTimer(); });
}

TPlayback::~TPlayback()
{
    tmrCheck->stop();
    // While the video window is whole: an engine's destructor may still process events.
    for (QPointer<TPlayer> &old : retired_)
        delete old.data();
    // The callback and engine_ are cleared before the delete, so events handled in the engine's
    // destructor neither report a state here nor find a half-destroyed engine.
    if (engine_) {
        engine_->OnStateChange = nullptr;
        TPlayer *engine = engine_;
        engine_ = nullptr;
        delete engine;
    }
}

void TPlayback::ApplySettings(const TVideoSettings &settings)
{
    SetSoundEnabled(settings.EnableSound);
    SetVolume(settings.Volume);
    SetBalance(settings.Balance);
}

// --- sources

bool TPlayback::LoadChannel(int id)
{
    try {
        SelectTableForId(rblData, id);
        // Cleared before opening, so a table that does not open leaves an empty record instead of
        // the fields of the channel loaded before.
        rblData.ClearFields();
        if (rblData.Open()) {
            rblData.LoadByID(id);
            rblData.Close();
        }
        state_.UrlList = SplitList(rblData.VStreamURL);
        state_.UrlIndex = state_.FirstLocation();
        state_.StreamFormat = GetCurrentFormat();
        return !state_.UrlList.empty();
    } catch (const std::exception &e) {
        LogException("TfrmVideo.LoadChannel", e);
        return false;
    }
}

void TPlayback::PlayChannel(int id)
{
    UserStopped = false;
    RetryCount = 0;
    HasPlayed = false;
    // LoadChannel overwrites the list, index and format even when it fails, so the whole state is
    // copied first.
    const TPlaybackState before = state_;
    if (!LoadChannel(id) || state_.UrlList[state_.UrlIndex].empty()) {
        WriteLog("TfrmVideo.PlayChannel(" + std::to_string(id) + "): no location to play", true);
        // What was chosen stays whole: a free list would otherwise be lost from the saved settings,
        // and a replay of the channel still playing would find no location.
        if (before.ChannelID > 0)
            LoadChannel(before.ChannelID);
        else
            rblData.ClearFields();
        state_ = before;
        return;
    }
    // Set only once the channel has a location; until then ChannelID still names the previous
    // source.
    state_.ChannelID = id;
    PlayCurURL();
}

// Leaves ChannelID alone: the caller sets it to -1 first, so that Play returns to the music list.
void TPlayback::PlayFile(const std::string &file)
{
    UserStopped = false;
    rblData.ClearFields();
    state_.UrlIndex = 0;
    state_.UrlList = {file};
    state_.StreamFormat = '0';
    PlayCurURL();
}

void TPlayback::PlayListItem()
{
    std::string file = host_.GetCurrentMusic();
    // A start from outside the failure walk forgets earlier failures, so the user can try a failed
    // entry again. Within the walk the set ends the round: if A and B have both failed and the
    // walk returns to A, A is found and playback stops.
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
        state_.ChannelID = -1;
        PlayFile(file);
        return;
    }
    ShowTitle(ExtractFileNameNoExt(file), file);
    StopPlay();
}

void TPlayback::PlayUrls(const std::string &urls, const std::string &stationName, char code)
{
    state_.ChannelID = 0;
    rblData.ClearFields();
    // Set after ClearFields, which would otherwise wipe it; GetCurTitle prefers this name to the
    // file name.
    rblData.VRadioName = stationName;
    state_.UrlList = platform::splitLines(urls);
    state_.UrlIndex = state_.FirstLocation();
    state_.StreamFormat = code;
    PlayCurURL();
}

void TPlayback::Play()
{
    UserStopped = false;
    RetryCount = 0;
    if (state_.ChannelID > 0)
        PlayChannel(state_.ChannelID);
    else if (state_.ChannelID < 0)
        PlayListItem();
    else
        PlayCurURL();
}

void TPlayback::PlayNext(int hint)
{
    // Positive is a channel id, negative means the music list has moved, and 0 leaves what plays
    // untouched.
    int next = host_.MoveNext(hint);
    if (next > 0)
        PlayChannel(next);
    else if (next < 0)
        PlayListItem();
}

void TPlayback::PlayPrevious()
{
    int previous = host_.MovePrevious();
    if (previous > 0)
        PlayChannel(previous);
    else if (previous < 0)
        PlayListItem();
}

std::string TPlayback::GetCurUrlText() const
{
    if (state_.ChannelID > 0 || state_.UrlList.empty())
        return {};
    return std::string(1, state_.StreamFormat) + "," + state_.UrlList[0];
}

void TPlayback::SetUrlText(const std::string &text)
{
    if (text.empty())
        return;
    auto comma = text.find(',');
    std::string locations = text;
    if (comma == 1) {
        state_.StreamFormat = text[0];
        // The whole rest, so that a location holding a comma comes back whole.
        locations = text.substr(2);
    } else {
        state_.StreamFormat = '0';
    }
    state_.UrlList = platform::splitLines(locations);
    state_.UrlIndex = state_.FirstLocation();
}

std::string TPlayback::GetCurTitle() const
{
    if (!rblData.VRadioName.empty())
        return rblData.VRadioName;
    return fileNameOf(state_.CurrentLocation());
}

char TPlayback::GetCurrentFormat() const
{
    return rblData.VFormat.empty() ? '0' : rblData.VFormat[0];
}

bool TPlayback::IsVideoWanted() const
{
    // The cast of a null engine is null, so without an engine the window option and the location
    // alone decide.
    return host_.VideoFormVisible() && VideoAllowed && !dynamic_cast<TFlvPlayer *>(engine_.data());
}

std::string StripNoVideo(const std::string &location)
{
    // This must come first: "a?novideo&x=1" becomes "a?x=1", whereas removing "?novideo" first
    // would leave "a&x=1" without its question mark.
    std::string stripped = ReplaceAll(location, "?novideo&", "?");
    stripped = ReplaceAll(stripped, "?novideo", "");
    return ReplaceAll(stripped, "&novideo", "");
}

void TPlayback::PlayCurURL()
{
    std::string location = state_.CurrentLocation();
    if (location.empty())
        return;
    const unsigned generation = ++generation_;
    CancelAsking();
    // The local copy keeps the flag alive while ResolveLocation reads it, even after a newer
    // command has set it and reset asking_.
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
        // Each replacement shortens the text, so equal lengths mean that no novideo tag was found.
        VideoAllowed = stripped.size() == location.size();
        const ResolvedLocation resolved =
            ResolveLocation(stripped, state_.StreamFormat, IsLocalFile, *cancel);
        const char code = resolved.code;
        // Events were handled while the classifier downloaded or the server was asked: a newer
        // start or a user stop won.
        if (generation != generation_)
            return;

        if (engine_ && state_.EngineFormat != code)
            FreeEngine();
        if (!engine_) {
            // A QPointer does not own, so the engine lives until FreeEngine, the destructor or its
            // panel deletes it. EngineFormat may still hold the code of an engine that went with
            // the panel; zeroing it makes the test below connect the new engine's callback.
            engine_ = CreateEngine(code, panel_).release();
            state_.EngineFormat = 0;
        }
        // A new engine that is unavailable stays with EngineFormat 0, which matches no code, so
        // the next start replaces it.
        if (!engine_->IsAvailable()) {
            WriteLog("TfrmVideo.PlayCurURL: the engine for code " + std::string(1, code) +
                         " is not available",
                     true);
            return;
        }
        if (code != state_.EngineFormat) {
            state_.EngineFormat = code;
            engine_->OnStateChange = [this](TPlayer *sender, int state) { PlayerStateChange(sender, state); };
        }
        if (auto *web = dynamic_cast<TWebPlayer *>(engine_.data())) {
            web->SetPageUrl(resolved.page);
            web->PageFormat = code;
        }
        // Sound, picture and timer are set up before SetUrl hands over the stream, so states
        // reported during that call meet a configured engine.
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

// Dropping the reference here does not free the flag under a waiting start, which holds its own.
void TPlayback::CancelAsking()
{
    if (asking_)
        *asking_ = true;
    asking_.reset();
}

// Needs an engine. It is detached before Stop, so states raised by stopping it cannot reach
// PlayerStateChange and be taken for those of the next one.
void TPlayback::FreeEngine()
{
    TPlayer *old = engine_;
    engine_ = nullptr;
    state_.EngineFormat = 0;
    old->OnStateChange = nullptr;
    try {
        old->Stop();
    } catch (const std::exception &e) {
        LogException("TfrmVideo.FreeEngine", e);
    }
    old->hide();
    // Never inside its own event: the engine may be the sender of the state being handled.
    old->deleteLater();
    // Drops the entries already deleted; the destructor deletes those still waiting.
    std::erase_if(retired_, [](const QPointer<TPlayer> &p) { return p.isNull(); });
    retired_.emplace_back(old);
}

void TPlayback::PlayDropped(const std::string &url, const std::string &title,
                            const std::vector<std::string> &files)
{
    host_.UserPlayNotify();
    // A location takes precedence over files dropped with it.
    if (!url.empty()) {
        std::string location = url;
        state_.StreamFormat = ClassifyStreamUrl(location);
        // No specific code was recognised, so the user confirms the location and picks one;
        // cancelling starts nothing.
        if (state_.StreamFormat == '0') {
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
    // When the list takes none of the files, the current playback goes on.
    if (host_.ReplaceMusicFiles(files) > 0) {
        host_.SetMusicIndex(0);
        PlayListItem();
    }
}

} // namespace ferlio
