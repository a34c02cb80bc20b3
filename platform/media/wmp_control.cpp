#include "platform/media/wmp_control.h"

#include "platform/media/player_preferences.h"
#include "platform/media/video_surface.h"

namespace platform {

WmpControl *WmpControl::create(QWidget *parent)
{
    auto session = MediaSession::create();
    if (!session)
        return nullptr;
    session->setPreferences([] { return preferenceOptions(PlayerPreferences::WindowsMedia); });
    return new WmpControl(std::move(session), parent);
}

WmpControl::WmpControl(std::unique_ptr<MediaSession> session, QWidget *parent)
    : PictureControl(std::move(session), parent)
{
    session_->setVolume(volume_);
    connect(session_.get(), &MediaSession::stateChanged, this, &WmpControl::onState);
    connect(session_.get(), &MediaSession::opened, this, [this] { setOpenState(13); });
    connect(session_.get(), &MediaSession::failed, this, [this] {
        playState_ = 1;
        openState_ = 0;
        emit MediaError();
    });
}

void WmpControl::setURL(const std::string &url)
{
    url_ = url;
    waitingForPlay_ = !url.empty() && !autoStart_;
    if (url.empty())
        session_->stop();
    else
        session_->open(url, !autoStart_);
}

bool WmpControl::fullScreen() const
{
    return surface_->isFullScreen();
}

void WmpControl::setFullScreen(bool on)
{
    surface_->setFullScreen(on);
}

bool WmpControl::stretchToFit() const
{
    return surface_->stretchToFit();
}

void WmpControl::setStretchToFit(bool stretch)
{
    surface_->setStretchToFit(stretch);
}

void WmpControl::setPlayState(int state)
{
    if (state == playState_)
        return;
    playState_ = state;
    emit PlayStateChange(state);
}

void WmpControl::setOpenState(int state)
{
    if (state == openState_)
        return;
    openState_ = state;
    emit OpenStateChange(state);
}

void WmpControl::onState(MediaState state)
{
    switch (state) {
    case MediaState::Opening:
        // Every new media passes through its open states again.
        openState_ = 0;
        setPlayState(9);
        if (session_->isNetwork())
            setOpenState(10);
        setOpenState(12);
        return;
    case MediaState::Buffering:
        // Loading a media that waits for play is still the transition to ready.
        setPlayState(waitingForPlay_ ? 9 : 6);
        return;
    case MediaState::Playing:
        waitingForPlay_ = false;
        setPlayState(3);
        return;
    case MediaState::Paused:
        setPlayState(waitingForPlay_ ? 10 : 2);
        return;
    case MediaState::Ended:
        setPlayState(8);
        return;
    case MediaState::Stopped:
        setPlayState(1);
        return;
    case MediaState::Idle:
        return;
    }
}

void WmpControl::Settings::setVolume(int volume)
{
    c_.volume_ = std::clamp(volume, 0, 100);
    c_.session_->setVolume(c_.volume_);
}

void WmpControl::Settings::setMute(bool mute)
{
    c_.mute_ = mute;
    c_.session_->setMute(mute);
}

void WmpControl::Settings::setBalance(int balance)
{
    c_.balance_ = std::clamp(balance, -100, 100);
    c_.session_->setBalance(c_.balance_);
}

bool WmpControl::Controls::isAvailable(const std::string &name) const
{
    MediaSession &s = *c_.session_;
    MediaState state = s.state();
    bool running = state == MediaState::Opening || state == MediaState::Buffering ||
                   state == MediaState::Playing || state == MediaState::Paused;
    if (name == "play")
        return !c_.url_.empty() && state != MediaState::Playing && state != MediaState::Buffering &&
               state != MediaState::Opening;
    if (name == "pause")
        return state == MediaState::Playing && s.canSeek();
    if (name == "stop")
        return running;
    if (name == "next")
        return running && s.playlistPos() + 1 < s.playlistCount();
    if (name == "previous")
        return running && s.playlistPos() > 0;
    if (name == "currentPosition")
        return s.canSeek();
    return false;
}

void WmpControl::Controls::play()
{
    c_.waitingForPlay_ = false;
    if (c_.session_->state() == MediaState::Paused)
        c_.session_->play();
    else if (!c_.url_.empty())
        c_.session_->open(c_.url_);
}

void WmpControl::Controls::pause()
{
    c_.session_->pause();
}

void WmpControl::Controls::stop()
{
    c_.session_->stop();
}

void WmpControl::Controls::next()
{
    c_.session_->next();
}

void WmpControl::Controls::previous()
{
    c_.session_->previous();
}

double WmpControl::Controls::currentPosition() const
{
    return c_.session_->positionSeconds();
}

void WmpControl::Controls::setCurrentPosition(double seconds)
{
    c_.session_->setPositionSeconds(seconds);
}

int WmpControl::Network::bitRate() const
{
    return c_.session_->bitRate();
}

int WmpControl::Network::bandWidth() const
{
    return c_.session_->nominalBitRate();
}

int WmpControl::Network::bufferingProgress() const
{
    return c_.session_->bufferingPercent();
}

double WmpControl::CurrentMedia::duration() const
{
    return c_.session_->durationSeconds();
}

int WmpControl::CurrentMedia::imageSourceWidth() const
{
    return c_.session_->videoWidth();
}

int WmpControl::CurrentMedia::imageSourceHeight() const
{
    return c_.session_->videoHeight();
}

std::string WmpControl::CurrentMedia::getItemInfo(const std::string &name) const
{
    MediaSession &s = *c_.session_;
    if (name == "Title") {
        std::string title = s.metadata("title");
        return title.empty() ? s.metadata("icy-title") : title;
    }
    if (name == "Author")
        return s.metadata("artist");
    if (name == "Copyright")
        return s.metadata("copyright");
    return {};
}

} // namespace platform
