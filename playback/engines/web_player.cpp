#include "playback/engines/web_player.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "platform/browser/html_document.h"
#include "platform/browser/player_objects.h"
#include "platform/media/real_control.h"
#include "platform/media/wmp_control.h"
#include "playback/browser/embedded_browser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ferlio {

namespace {

constexpr int PollIntervalMs = 100;
// The blank page completes on the next turn of the event loop; the bound only guards the
// destructor against a page that never completes.
constexpr int BlankWaitMs = 2000;

std::string ReadWholeFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

std::string UnscrambleText(const std::string &text)
{
    static const char Key[] = "pelk";
    std::string result = text;
    for (std::size_t j = 0; j < result.size(); ++j)
        result[j] = static_cast<char>(result[j] ^ Key[j % 4]);
    return result;
}

TWebPlayer::TWebPlayer(QWidget *hostPanel) : TPlayer(hostPanel)
{
    Browser_ = new TEmbeddedBrowser(this);
    Browser_->hide();
    Browser_->OnDocumentComplete = [this](TCustomEmbeddedBrowser *, const platform::HtmlDocument *document,
                                          const std::string &) { DocumentComplete(document); };
    // A page that cannot be loaded at all fails like a stream, so that the owner moves on.
    Browser_->OnNavigateError = [this](TCustomEmbeddedBrowser *, const std::string &, int) {
        PostState(psEngineError);
    };
    Browser_->DisableErrors.SetfpExceptions(false);
    Browser_->SetDownloadOptions({});
}

TWebPlayer::~TWebPlayer()
{
    delete PollTimer;
    PollTimer = nullptr;
    Polling = PollKind::None;
    Browser_->OnDocumentComplete = [this](TCustomEmbeddedBrowser *, const platform::HtmlDocument *,
                                          const std::string &) { BlankLoaded = true; };
    Browser_->OnNavigateError = nullptr;
    Stop();
    const QDeadlineTimer deadline(BlankWaitMs);
    while (!BlankLoaded && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    delete Browser_;
}

void TWebPlayer::SetBalance(int balance)
{
    Balance = balance;
    if (WmpObject_)
        WmpObject_->settings().setBalance(balance);
}

void TWebPlayer::SetVolume(int volume)
{
    Volume = volume;
    if (Mute)
        return;
    if (WmpObject_)
        WmpObject_->settings().setVolume(volume);
    else if (RealObject_)
        RealObject_->SetVolume(volume);
}

void TWebPlayer::SetMute(bool mute)
{
    Mute = mute;
    try {
        if (WmpObject_)
            WmpObject_->settings().setMute(mute);
        else if (RealObject_)
            RealObject_->SetMute(mute);
        else
            return;
        if (!mute)
            SetVolume(Volume);
    } catch (const std::exception &e) {
        LogException("TWebPlayer.SetMute", e);
    }
}

int TWebPlayer::GetPosition()
{
    if (WmpObject_)
        PositionCache = static_cast<int>(std::lround(WmpObject_->controls().currentPosition() * 1000));
    else if (RealObject_)
        PositionCache = RealObject_->GetPosition();
    return PositionCache;
}

void TWebPlayer::SetPosition(int positionMs)
{
    if ((!WmpObject_ && !RealObject_) || positionMs == PositionCache)
        return;
    PositionCache = positionMs;
    if (WmpObject_)
        WmpObject_->controls().setCurrentPosition(positionMs / 1000.0);
    else
        RealObject_->SetPosition(positionMs);
}

void TWebPlayer::SetUrl(const std::string &location)
{
    Duration = 0;
    StopPoll();
    DropObjects();
    Url = location;
    if (!PageUrl.empty()) {
        Browser_->Navigate(PageUrl);
        return;
    }
    std::string page;
    if (PageFormat != 0)
        page = UnscrambleText(ReadWholeFile(AppPath() + "Script/fesf" + PageFormat + ".dat"));
    const std::string::size_type placeholder = page.find("%URL%");
    if (placeholder == std::string::npos) {
        PostState(psPageError);
        return;
    }
    // Escaped: the templates hold the placeholder in attribute values, and a location with '"'
    // or '<' must not end the attribute and add markup of its own.
    page.replace(placeholder, 5, platform::htmlEscape(location));
    std::istringstream stream(page);
    Browser_->LoadFromStream(stream);
}

int TWebPlayer::GetBitRate()
{
    if (WmpObject_) {
        const int rate = WmpObject_->network().bitRate();
        return rate < 1 ? WmpObject_->network().bandWidth() : rate;
    }
    if (RealObject_) {
        const int rate = RealObject_->GetBandwidthCurrent();
        return rate < 1 ? RealObject_->GetBandwidthAverage() : rate;
    }
    return 0;
}

int TWebPlayer::GetBufferingProgress()
{
    if (WmpObject_)
        return WmpObject_->network().bufferingProgress();
    if (RealObject_) {
        const long long elapsed = RealObject_->GetBufferingTimeElapsed();
        const long long remaining = RealObject_->GetBufferingTimeRemaining();
        return elapsed + remaining > 0 ? static_cast<int>(elapsed * 100 / (elapsed + remaining)) : 0;
    }
    return 0;
}

void TWebPlayer::Play()
{
    if (WmpObject_) {
        if (WmpObject_->controls().isAvailable("play"))
            WmpObject_->controls().play();
    } else if (RealObject_) {
        RealObject_->DoPlay();
    }
}

void TWebPlayer::Pause()
{
    if (WmpObject_) {
        if (WmpObject_->controls().isAvailable("pause"))
            WmpObject_->controls().pause();
    } else if (RealObject_) {
        RealObject_->DoPause();
    }
}

void TWebPlayer::Next()
{
    if (WmpObject_) {
        if (WmpObject_->controls().isAvailable("next"))
            WmpObject_->controls().next();
    } else if (RealObject_) {
        RealObject_->DoNextItem();
    }
}

void TWebPlayer::Previous()
{
    if (WmpObject_) {
        if (WmpObject_->controls().isAvailable("previous"))
            WmpObject_->controls().previous();
    } else if (RealObject_) {
        RealObject_->DoPrevItem();
    }
}

void TWebPlayer::Stop()
{
    DropObjects();
    Browser_->Navigate("about:blank");
}

bool TWebPlayer::PollActive() const
{
    return PollTimer && PollTimer->isActive();
}

void TWebPlayer::Poll()
{
    switch (Polling) {
    case PollKind::WindowsMedia:
        WmpPoll();
        return;
    case PollKind::RealPlayer:
        RealPoll();
        return;
    case PollKind::None:
        return;
    }
}

void TWebPlayer::DropObjects()
{
    WmpObject_.clear();
    RealObject_.clear();
    LastObjectState = 0;
}

void TWebPlayer::DocumentComplete(const platform::HtmlDocument *document)
{
    if (!document || document != Browser_->Document())
        return;
    for (const platform::ObjectElement &element : document->objects) {
        switch (platform::playerObjectKind(element.classId)) {
        case platform::PlayerObjectKind::WindowsMedia:
            if (auto *object = qobject_cast<platform::WmpControl *>(element.object)) {
                WmpObject_ = object;
                StartPoll(PollKind::WindowsMedia);
                return;
            }
            break;
        case platform::PlayerObjectKind::RealPlayer:
            if (auto *object = qobject_cast<platform::RealControl *>(element.object)) {
                RealObject_ = object;
                StartPoll(PollKind::RealPlayer);
                return;
            }
            break;
        case platform::PlayerObjectKind::None:
            break;
        }
    }
}

void TWebPlayer::StartPoll(PollKind kind)
{
    if (!PollTimer) {
        PollTimer = new QTimer(this);
        PollTimer->setInterval(PollIntervalMs);
        connect(PollTimer, &QTimer::timeout, this, &TWebPlayer::Poll);
    }
    Polling = kind;
    PollTimer->start();
}

void TWebPlayer::StopPoll()
{
    Polling = PollKind::None;
    if (PollTimer)
        PollTimer->stop();
}

void TWebPlayer::ApplySoundSettings()
{
    SetVolume(Volume);
    SetMute(Mute);
    SetBalance(Balance);
}

void TWebPlayer::WmpPoll()
{
    if (!WmpObject_) {
        StopPoll();
        return;
    }
    platform::WmpControl &object = *WmpObject_;
    const int s = object.playState();
    if (s != LastObjectState) {
        LastObjectState = s;
        int state = 0;
        switch (s) {
        case 1:
            state = psStopped;
            break;
        case 2:
            state = psPaused;
            break;
        case 6:
            state = psBuffering;
            break;
        case 7:
        case 11:
            state = psConnecting;
            break;
        case 8:
            state = psMediaEnded;
            break;
        case 3:
            ApplySoundSettings();
            Duration = static_cast<int>(std::lround(object.currentMedia().duration() * 1000));
            object.setUiMode(VideoVisible && GetClipWidth() > 0 && GetClipHeight() > 0 ? "none"
                                                                                       : "Invisible");
            state = psPlaying;
            break;
        default:
            break;
        }
        PostState(state);
        return;
    }
    if (!object.settings().autoStart() &&
        (object.openState() == 0 || object.openState() == 6 || s == 0 || s == 10) &&
        object.controls().isAvailable("play"))
        object.controls().play();
}

void TWebPlayer::RealPoll()
{
    if (!RealObject_) {
        StopPoll();
        return;
    }
    platform::RealControl &object = *RealObject_;
    const int s = object.GetPlayState();
    if (s != LastObjectState) {
        LastObjectState = s;
        int state = 0;
        switch (s) {
        case 0:
            state = psStopped;
            break;
        case 1:
            state = psConnecting;
            break;
        case 2:
            state = psBuffering;
            break;
        case 3:
            ApplySoundSettings();
            Duration = object.GetLength();
            state = psPlaying;
            break;
        case 4:
            state = psPaused;
            break;
        default:
            break;
        }
        PostState(state);
        return;
    }
    if (!object.GetAutoStart() && s < 1)
        object.DoPlay();
}

} // namespace ferlio
