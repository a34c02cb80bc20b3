// TPlayback: play states, reconnection, learning a user channel, displays and commands.

#include "channels/location_list.h"
#include "channels/playlist_tree_commands.h"
#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/proxy_settings.h"
#include "foundation/shared_routines.h"
#include "playback/player.h"
#include "recording/wave_out.h"
#include "video/playback.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <cmath>

namespace ferlio {

namespace {

// Ids up to and including this one are system channels, which LearnChannel and FlagChannelBad
// leave unwritten: 100000 is the last of them, 100001 the first user channel.
constexpr int kLastSystemId = 100000;

// Whole seconds from start to now on the time of day; a start before midnight counts one day on.
int connectSeconds(platform::DateTime start, platform::DateTime now)
{
    // The whole part of a DateTime counts days and the fraction is the time of day. A start at
    // 23:59:40 and a now at 00:00:10 give a difference just above -1, which the added day turns
    // into 30 seconds. A wait of a full day or more loses its whole days.
    double startTime = start - std::floor(start);
    double nowTime = now - std::floor(now);
    double days = nowTime - startTime;
    if (days < 0)
        days += 1;
    // The cast cuts off decimals, so the small addition keeps a difference of 29.9999999 from
    // becoming 29 and landing in another validity level.
    return static_cast<int>(days * 86400 + 1e-6);
}

} // namespace

// Turns the states an engine reports into display, sound and reconnection. A failure or a lost
// stream ends in DoReconnect unless the user stopped; a start that worked goes on in
// PlayingStarted.
void TPlayback::PlayerStateChange(TPlayer *sender, int state)
{
    // States still queued for an engine that was replaced meanwhile.
    if (sender != engine_)
        return;
    switch (state) {
    case psWaiting:
        ShowStateText(30);
        break;
    case psOpening:
        ShowStateText(33);
        host_.DrawPlayState(piOpening);
        break;
    case psConnecting:
        ShowStateText(32);
        host_.DrawPlayState(piOpening);
        host_.SetTrayAnimateInterval(700);
        host_.SetTrayAnimate(true);
        // A countdown of 0 means no info bar is waiting to close, so it is left alone here and in
        // the states below.
        if (host_.InfoBarCountdown() > 0)
            host_.SetInfoBarCountdown(30);
        break;
    case psBuffering: {
        ShowStateText(42);
        host_.DrawPlayState(piOpening);
        host_.SetTrayAnimateInterval(300);
        host_.SetTrayAnimate(true);
        // Buffering can be reported repeatedly during one start, so a prompt that already sounds
        // is not started again. Local files get no waiting sound.
        if (SoundEnabled() && !IsLocalFile && !PromptSoundPlaying())
            PlayPromptSound("waiting.wav", true);
        int countdown = host_.InfoBarCountdown();
        if (countdown >= 1 && countdown <= 59)
            host_.SetInfoBarCountdown(2);
        break;
    }
    case psPaused:
        ShowStateText(36);
        host_.DrawPlayState(piPaused);
        host_.SetTrayAnimate(false);
        break;
    case psPlaying: {
        // Set before PlayingStarted, which handles queued events: if one of them is a StopPlay,
        // its reset of HasPlayed must be the last word. DoReconnect schedules replays only for a
        // channel that has played.
        HasPlayed = true;
        failedMusic_.clear();
        PlayingStarted();
        int countdown = host_.InfoBarCountdown();
        // From 3 up, so that a countdown already at 2 or 1 is not lengthened.
        if (countdown >= 3 && countdown <= 59)
            host_.SetInfoBarCountdown(2);
        break;
    }
    case psMediaOpen:
        host_.SetProgressPosition(0);
        host_.RepaintMain();
        if (IsLocalFile)
            ShowMediaInfo();
        break;
    case psPageError:
        ShowStopped();
        break;
    case psVideoSize:
        ShowOrHideVideo();
        break;
    case psMediaEnded:
        // Nothing plays any more: neither the last picture nor the last rate stays.
        host_.SetSpeedText("");
        HideVideo();
        break;
    case psEngineError:
        WriteLog("TfrmVideo.PlayerStateChange: engine error on " + state_.CurrentLocation().substr(0, 300),
                 true);
        ShowStopped();
        if (!UserStopped)
            DoReconnect();
        break;
    case psStopped:
        ShowStopped();
        // StopPlay sets UserStopped before it stops the engine, so the stop it causes ends here
        // and is not taken for a lost stream.
        if (UserStopped)
            break;
        // Channels and free lists rest once played to their end. A music entry has ChannelID -1
        // and goes to DoReconnect even after a normal end, because that is what moves the list on.
        if (state_.ChannelID >= 0 && PlayedToItsEnd(*sender))
            WriteLog("TfrmVideo: " + state_.CurrentLocation().substr(0, 300) + " played to its end");
        else
            DoReconnect();
        break;
    default:
        break;
    }
}

// With a Duration of 180000 ms, a stop at 178500 counts as the end and one at 90000 as a loss. A
// live stream has no Duration, so its stop is a loss; a local file is done wherever it stopped.
bool TPlayback::PlayedToItsEnd(TPlayer &engine) const
{
    // A file with a length that stopped near it is done; a stream that broke off is lost.
    constexpr int kEndToleranceMs = 2000;
    return IsLocalFile || (engine.Duration > 0 && engine.GetPosition() + kEndToleranceMs >= engine.Duration);
}

void TPlayback::PlayingStarted()
{
    // Both are remembered because the engine alone does not show a new start: a location with the
    // same engine code reuses the engine, and then only the generation differs.
    TPlayer *engine = engine_;
    const unsigned generation = generation_;
    try {
        StopPromptSound();
        QCoreApplication::processEvents();
        // The events just handled may have started another location.
        if (engine_ != engine || !engine || generation_ != generation)
            return;
        ShowOrHideVideo();
        // A free list has no table record, so the name, rate and texts come from the media itself.
        // Empty ones leave the record's fields as they were.
        if (state_.ChannelID == 0) {
            if (!engine->Title.empty())
                rblData.VRadioName = engine->Title;
            rblData.VSpeed = std::to_string(engine->GetBitRate() / 1000) + "K";
            if (!engine->Author.empty())
                rblData.VHomepage = engine->Author;
            if (!engine->Copyright.empty())
                rblData.VSchedule = engine->Copyright;
        } else if (state_.ChannelID > 0) {
            // Must come before ShowStationTitle: it may move the working location to the front,
            // and the title shows that location's number in the list.
            LearnChannel();
        }
        if (!IsLocalFile)
            ShowStationTitle();
        ShowStateText(34);
        host_.SetTrayAnimateInterval(100);
        host_.SetTrayAnimate(true);
        host_.DrawPlayState(piPlaying);
        host_.SetTrimCountdown(1);
    } catch (const std::exception &e) {
        LogException("TfrmVideo.PlayingStarted", e);
    }
}

// Called when playing starts and again when the engine reports a picture size, since a picture may
// become known only after the sound has begun.
void TPlayback::ShowOrHideVideo()
{
    try {
        if (engine_ && IsVideoWanted() && engine_->HasVideo()) {
            emit PictureShown(engine_);
        } else {
            HideVideo();
        }
    } catch (const std::exception &e) {
        LogException("TfrmVideo.ShowOrHideVideo", e);
    }
}

void TPlayback::HideVideo()
{
    if (engine_)
        engine_->hide();
    emit PictureHidden();
}

void TPlayback::ShowStopped()
{
    host_.SetSpeedText("");
    ShowStateText(35);
    host_.SetTrayAnimate(false);
    host_.DrawPlayState(piStopped);
    host_.SetElapsed("00:00:00");
    host_.SetProgressPosition(0);
    // Else a looping "waiting.wav" would go on after a failure that plays no "error.wav".
    StopPromptSound();
}

// Decides what follows a failure. A music entry moves the list on, a free list stays stopped, and
// a channel tries its next location. When the last location has failed, the channel is flagged bad
// and perhaps replayed after a countdown.
void TPlayback::DoReconnect()
{
    if (state_.ChannelID < 0) {
        // The location joins those failed since something last played; psPlaying empties the set.
        // The flag is up just for the PlayNext call, which marks the step as part of the walk and
        // not a user's command.
        failedMusic_.insert(state_.CurrentLocation());
        musicWalk_ = true;
        PlayNext(-1);
        musicWalk_ = false;
        return;
    }
    if (state_.ChannelID == 0)
        return;
    // Empty entries (a trailing "||") would stall the walk: they count as failed at once.
    int next = state_.UrlIndex + 1;
    // With the entries {a, "", "", b} and a failed, next goes from 1 to 3. With {a, ""} it reaches
    // the size of the list, which means that all have failed.
    while (next < static_cast<int>(state_.UrlList.size()) && state_.UrlList[next].empty())
        ++next;
    if (next < static_cast<int>(state_.UrlList.size())) {
        state_.UrlIndex = next;
        PlayPromptSound("error.wav", false);
        state_.StreamFormat = GetCurrentFormat();
        PlayCurURL();
        return;
    }
    // The walk is over, so the index returns to the front, past leading empty entries, for the
    // next start.
    state_.UrlIndex = state_.FirstLocation();
    PlayPromptSound("error.wav", false);
    WriteLog("TfrmVideo: every location of channel " + std::to_string(state_.ChannelID) + " failed", true);
    FlagChannelBad();
    const ReconnectSettings reconnect = host_.Reconnection();
    // RetryCount is the number of replays already made: with a RetryNum of 2 it passes at 0 and 1
    // and fails at 2, while 0 or less sets no limit. A delay of 0 leaves the countdown at 0, which
    // the timer does not act on.
    if (HasPlayed && reconnect.Reconnect && (reconnect.RetryNum <= 0 || RetryCount < reconnect.RetryNum)) {
        RetryCountdown = reconnect.RetryDelay > 0 ? reconnect.RetryDelay : 0;
        host_.SetRetryCountdown(RetryCountdown);
    }
}

// Each tick refreshes the position and rate and moves the replay countdown on by one. The
// countdown needs ticks after a failure too, so ShowStopped leaves the timer running and StopPlay
// stops it.
void TPlayback::tmrCheckTimer()
{
    if (engine_) {
        // While the user drags the slider, the digits belong to SeekTo and must not be overwritten
        // by the playing position.
        if (engine_->PlayState == psPlaying && host_.MainWindowShown() && !SeekDragging) {
            int position = engine_->GetPosition();
            host_.SetElapsed(SecondsToTimeStr(position / 1000));
            if (engine_->Duration > 0)
                host_.SetProgressPosition(static_cast<double>(position) / engine_->Duration);
            ShowBitRate();
        } else if (engine_->PlayState == psBuffering && host_.MainWindowShown()) {
            int progress = engine_->GetBufferingProgress();
            if (progress > 0 && progress < 100) {
                // The bare key is remembered without the percentage, so TranslateStateText can
                // repeat the text in another language; the next tick adds the number again.
                stateText_ = 42;
                host_.SetStateText(LangStrings(42) + "(" + std::to_string(progress) + "%)");
            }
            ShowBitRate();
        }
    }
    if (RetryCountdown > 0 && !UserStopped) {
        --RetryCountdown;
        host_.SetRetryCountdown(RetryCountdown);
        // Reached once per countdown, because the outer test needs a value above 0. A delay of 1
        // therefore replays at the first tick.
        if (RetryCountdown == 0) {
            state_.UrlIndex = state_.FirstLocation();
            state_.StreamFormat = GetCurrentFormat();
            PlayCurURL();
            ++RetryCount;
        }
    }
}

void TPlayback::ShowBitRate()
{
    int bitRate = engine_ ? engine_->GetBitRate() : 0;
    host_.SetSpeedText(bitRate < 1 ? std::string() : std::to_string(bitRate / 1000) + " Kbps");
}

// Stores what a successful start showed about a user channel: how quickly it connected, its rate
// and which location worked. The table is opened only if one of these differs from the record.
void TPlayback::LearnChannel()
{
    if (state_.ChannelID <= kLastSystemId || !engine_)
        return;
    try {
        bool changed = false;
        std::string level = CountToLevel(connectSeconds(ConnectStart, Now()));
        if (level != rblData.VValidity) {
            rblData.VValidity = level;
            changed = true;
        }
        int kbps = engine_->GetBitRate() / 1000;
        // A rate below 1000 bit/s, or one not yet measured, gives 0 and must not replace a stored
        // speed.
        if (kbps > 0 && rblData.VSpeed != std::to_string(kbps) + "K") {
            rblData.VSpeed = std::to_string(kbps) + "K";
            changed = true;
        }
        if (state_.UrlList.size() > 1) {
            // The working entry moves to the front and the others keep their order: {a, b, c} with
            // index 2 becomes {c, a, b}, so the next start tries c first.
            if (state_.UrlIndex > 0 && state_.UrlIndex < static_cast<int>(state_.UrlList.size())) {
                std::string working = state_.UrlList[state_.UrlIndex];
                state_.UrlList.erase(state_.UrlList.begin() + state_.UrlIndex);
                state_.UrlList.insert(state_.UrlList.begin(), working);
            }
            // Follows the moved entry, so CurrentLocation still names what is playing.
            state_.UrlIndex = 0;
            std::string joined = JoinList(state_.UrlList);
            if (joined != rblData.VStreamURL) {
                rblData.VStreamURL = joined;
                changed = true;
            }
        }
        if (changed && rblData.Open()) {
            if (!rblData.UpdateByID(state_.ChannelID))
                WriteLog("TfrmVideo.LearnChannel: channel " + std::to_string(state_.ChannelID) +
                             " not written",
                         true);
            rblData.Close();
        }
    } catch (const std::exception &e) {
        LogException("TfrmVideo.LearnChannel", e);
    }
}

// Grades a user channel as bad once its whole list has failed. A later successful start replaces
// the grade through LearnChannel.
void TPlayback::FlagChannelBad()
{
    if (state_.ChannelID <= kLastSystemId)
        return;
    try {
        rblData.VValidity = "1";
        if (rblData.Open()) {
            rblData.UpdateByID(state_.ChannelID);
            rblData.Close();
        }
    } catch (const std::exception &e) {
        LogException("TfrmVideo.FlagChannelBad", e);
    }
}

void TPlayback::ShowMediaInfo()
{
    if (!engine_)
        return;
    std::string length = SecondsToStr(engine_->Duration / 1000);
    std::string title = engine_->Title + "(" + length + ")";
    std::string hint = LangStrings(37) + engine_->Title + "\r\n" + LangStrings(38) + engine_->Author +
                       "\r\n" + LangStrings(39) + engine_->Copyright + "\r\n" + LangStrings(40) + length +
                       "\r\n" + LangStrings(41) + engine_->Url;
    ShowTitle(title, hint);
}

void TPlayback::ShowStationTitle()
{
    // The information text should describe the one location in use, so the record's format and
    // location list are swapped for it briefly. They must be put back, or a later UpdateByID would
    // write one location over the whole list.
    std::string oldFormat = rblData.VFormat, oldUrl = rblData.VStreamURL;
    rblData.VFormat = std::string(1, state_.StreamFormat);
    rblData.VStreamURL = state_.CurrentLocation();
    std::string hint = PlaylistTreeCommands::GetChannelInfoText(rblData);
    std::string title = rblData.VRadioName;
    // Counted from 1 and over the entries as stored, empty ones included.
    if (state_.UrlList.size() >= 2)
        title += "(" + std::to_string(state_.UrlIndex + 1) + ")";
    rblData.VFormat = oldFormat;
    rblData.VStreamURL = oldUrl;
    ShowTitle(title, hint);
}

void TPlayback::ShowTitle(const std::string &title, const std::string &hint)
{
    host_.SetRadioName(title, hint);
    host_.SetTrayHint(QGuiApplication::applicationDisplayName().toStdString() + " - [ " + title + " ]");
    emit TitleChanged(QString::fromStdString(title));
}

// --- prompt sounds

void TPlayback::PlayPromptSound(const std::string &name, bool loop)
{
    if (!PromptSound)
        return;
    std::string file = GetSoundPath() + CurLanguage() + "/" + name;
    // A sound missing in the current language falls back to the "chs" folder; if it is missing
    // there too, the prompt is silently left out.
    if (!QFileInfo::exists(QString::fromStdString(file)))
        file = GetSoundPath() + "chs/" + name;
    if (!QFileInfo::exists(QString::fromStdString(file)))
        return;
    // Keeps the last eight names, dropping the oldest first. The name is noted before playing, so
    // it stays even if playing throws.
    if (promptSounds_.size() == 8)
        promptSounds_.erase(promptSounds_.begin());
    promptSounds_.push_back(file);
    try {
        if (loop)
            PromptSound->PlayLoop(file);
        else
            PromptSound->PlayOnce(file);
    } catch (const std::exception &e) {
        LogException("TfrmVideo.PlayPromptSound", e);
    }
}

void TPlayback::StopPromptSound()
{
    if (!PromptSound)
        return;
    try {
        PromptSound->Stop();
    } catch (const std::exception &e) {
        LogException("TfrmVideo.StopPromptSound", e);
    }
}

bool TPlayback::PromptSoundPlaying() const
{
    return PromptSound && PromptSound->Active();
}

void TPlayback::SetSoundEnabled(bool on)
{
    if (on == SoundEnabled())
        return;
    if (on) {
        PromptSound = new TWaveOut(this);
    } else {
        delete PromptSound;
        // The null pointer is what the prompt functions test to see that sound is off.
        PromptSound = nullptr;
    }
}

// --- commands

void TPlayback::StopPlay()
{
    // A start still waiting for an answer must not play once that answer comes.
    ++generation_;
    CancelAsking();
    // Set before the engine stops, or its psStopped would be taken for a lost stream and start a
    // reconnection.
    UserStopped = true;
    RetryCountdown = 0;
    host_.SetRetryCountdown(0);
    HasPlayed = false;
    tmrCheck->stop();
    if (engine_)
        engine_->Stop();
    // Called directly, so the display is right without an engine and without waiting for its
    // report.
    ShowStopped();
    host_.SetTrimCountdown(1);
}

void TPlayback::ShowStateText(int key)
{
    stateText_ = key;
    host_.SetStateText(LangStrings(key));
}

void TPlayback::TranslateStateText()
{
    if (stateText_ != 0)
        host_.SetStateText(LangStrings(stateText_));
}

void TPlayback::Pause()
{
    if (engine_)
        engine_->Pause();
}

void TPlayback::PlayPause()
{
    if (engine_ && engine_->CanPause())
        Pause();
    else if (engine_ && engine_->PlayState == psPaused)
        engine_->Play();
    else
        Play();
}

void TPlayback::SetMute(bool mute)
{
    Mute = mute;
    if (engine_)
        engine_->SetMute(mute);
}

void TPlayback::SetVolume(int volume)
{
    // The limited value is kept even without an engine: 130 is stored as 100.
    Volume = std::clamp(volume, 0, 100);
    if (engine_)
        engine_->SetVolume(Volume);
}

void TPlayback::SetBalance(int balance)
{
    Balance = balance;
    if (engine_)
        engine_->SetBalance(balance);
}

bool TPlayback::CanPause() const
{
    return engine_ && engine_->CanPause();
}

bool TPlayback::CanSeek() const
{
    return engine_ && engine_->Duration > 0;
}

// During a drag only the digits follow; the engine moves on a call made with SeekDragging off. A
// fraction of 0.25 in 200000 ms shows 50 seconds, then seeks to 50000 ms.
void TPlayback::SeekTo(double fraction)
{
    if (!engine_)
        return;
    if (SeekDragging) {
        host_.SetElapsedDigits(SecondsToTimeStr(std::lround(fraction * engine_->Duration / 1000.0)));
        return;
    }
    engine_->SetPosition(static_cast<int>(std::lround(fraction * engine_->Duration)));
}

int TPlayback::CurrentPlayState() const
{
    return engine_ ? engine_->PlayState : 0;
}

} // namespace ferlio
