#include "platform/media/real_control.h"

#include "platform/media/player_preferences.h"
#include "platform/media/video_surface.h"

#include <cmath>

namespace platform {

RealControl *RealControl::create(QWidget *parent)
{
    auto session = MediaSession::create();
    if (!session)
        return nullptr;
    session->setPreferences([] { return preferenceOptions(PlayerPreferences::Real); });
    return new RealControl(std::move(session), parent);
}

RealControl::RealControl(std::unique_ptr<MediaSession> session, QWidget *parent)
    : PictureControl(std::move(session), parent)
{
    session_->setVolume(volume_);
    connect(session_.get(), &MediaSession::stateChanged, this, &RealControl::onState);
    connect(session_.get(), &MediaSession::opened, this, [this] {
        clipOpen_ = true;
        onMetadata();
        // Like the original control, a local clip without a title is named by its "file://" location.
        std::string name = title_;
        if (name.empty())
            name = session_->isNetwork() || session_->location().rfind("file://", 0) == 0
                       ? session_->location()
                       : "file://" + session_->location();
        emit OnClipOpened(QString::fromStdString(name), QString::fromStdString(session_->location()));
    });
    connect(session_.get(), &MediaSession::metadataChanged, this, &RealControl::onMetadata);
    connect(session_.get(), &MediaSession::bufferingChanged, this, [this](int percent) {
        if (playState_ == 2)
            emit OnBuffering(percent);
    });
    connect(session_.get(), &MediaSession::failed, this, [this](const QString &message) {
        playState_ = 0;
        clipOpen_ = false;
        emit OnErrorMessage(message);
    });
}

void RealControl::SetSource(const std::string &source)
{
    source_ = source;
    if (source != openedSource_) {
        openedSource_.clear();
        session_->stop();
    }
}

void RealControl::setPlayState(int state)
{
    if (state == playState_)
        return;
    playState_ = state;
    emit OnPlayStateChange(state);
}

void RealControl::onState(MediaState state)
{
    switch (state) {
    case MediaState::Opening:
        title_.clear();
        author_.clear();
        copyright_.clear();
        setPlayState(1);
        return;
    case MediaState::Buffering:
        setPlayState(2);
        emit OnBuffering(session_->bufferingPercent());
        return;
    case MediaState::Playing:
        if (playState_ == 2)
            emit OnBuffering(100);
        setPlayState(3);
        return;
    case MediaState::Paused:
        setPlayState(4);
        return;
    case MediaState::Ended:
        if (clipOpen_) {
            clipOpen_ = false;
            emit OnClipClosed();
        }
        return;
    case MediaState::Stopped:
        setPlayState(0);
        if (clipOpen_) {
            clipOpen_ = false;
            emit OnClipClosed();
        }
        return;
    case MediaState::Idle:
        return;
    }
}

void RealControl::onMetadata()
{
    std::string title = session_->metadata("title");
    if (title.empty())
        title = session_->metadata("icy-title");
    const std::pair<std::string *, std::string> texts[] = {{&title_, title},
                                                           {&author_, session_->metadata("artist")},
                                                           {&copyright_, session_->metadata("copyright")}};
    for (const auto &[field, value] : texts) {
        if (*field == value)
            continue;
        *field = value;
        QString text = QString::fromStdString(value);
        if (field == &title_)
            emit OnTitleChange(text);
        else if (field == &author_)
            emit OnAuthorChange(text);
        else
            emit OnCopyrightChange(text);
    }
}

void RealControl::SetVolume(int volume)
{
    volume_ = std::clamp(volume, 0, 100);
    session_->setVolume(volume_);
}

void RealControl::SetMute(bool mute)
{
    mute_ = mute;
    session_->setMute(mute);
}

void RealControl::DoPlay()
{
    if (source_.empty())
        return;
    if (openedSource_ == source_ && playState_ == 4) {
        session_->play();
    } else if (openedSource_ != source_ || playState_ == 0) {
        openedSource_ = source_;
        session_->open(source_);
    }
}

void RealControl::DoPause()
{
    session_->pause();
}

void RealControl::DoStop()
{
    session_->stop();
}

void RealControl::DoNextItem()
{
    session_->next();
}

void RealControl::DoPrevItem()
{
    session_->previous();
}

int RealControl::GetPosition() const
{
    return static_cast<int>(std::lround(session_->positionSeconds() * 1000));
}

void RealControl::SetPosition(int positionMs)
{
    session_->setPositionSeconds(positionMs / 1000.0);
}

int RealControl::GetLength() const
{
    return static_cast<int>(std::lround(session_->durationSeconds() * 1000));
}

int RealControl::GetClipWidth() const
{
    return session_->videoWidth();
}

int RealControl::GetClipHeight() const
{
    return session_->videoHeight();
}

bool RealControl::CanPause() const
{
    return playState_ == 3 && session_->canSeek();
}

bool RealControl::GetFullScreen() const
{
    return surface_->isFullScreen();
}

void RealControl::SetFullScreen()
{
    surface_->setFullScreen(true);
}

void RealControl::SetOriginalSize()
{
    surface_->setFullScreen(false);
}

int RealControl::GetBandwidthCurrent() const
{
    return session_->bitRate();
}

int RealControl::GetBandwidthAverage() const
{
    return session_->nominalBitRate();
}

namespace {

// What mpv waits for before it plays on after buffering (ms).
int bufferingWaitMs(MediaSession &session)
{
    return static_cast<int>(std::lround(session.core().getDouble("cache-pause-wait").value_or(1.0) * 1000));
}

} // namespace

int RealControl::GetBufferingTimeElapsed() const
{
    return bufferingWaitMs(*session_) * session_->bufferingPercent() / 100;
}

int RealControl::GetBufferingTimeRemaining() const
{
    return bufferingWaitMs(*session_) - GetBufferingTimeElapsed();
}

} // namespace platform
