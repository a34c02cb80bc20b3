#include "platform/media/picture_control.h"

#include "platform/media/video_surface.h"

#include <QVBoxLayout>

namespace platform {

PictureControl::PictureControl(std::unique_ptr<MediaSession> session, QWidget *parent)
    : QWidget(parent), session_(std::move(session))
{
    surface_ = new VideoSurface(session_->core(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface_);
    auto resize = [this] { surface_->setVideoSize(session_->videoWidth(), session_->videoHeight()); };
    connect(session_.get(), &MediaSession::opened, this, resize);
    connect(session_.get(), &MediaSession::videoSizeChanged, this, resize);
    // A picture that ended must not stay on screen, nor show at the start of the next media.
    connect(session_.get(), &MediaSession::stateChanged, this, [this](MediaState state) {
        if (state == MediaState::Opening || state == MediaState::Ended || state == MediaState::Stopped)
            surface_->clear();
    });
}

PictureControl::~PictureControl()
{
    // The session's core must outlive the surface that draws from it.
    delete surface_;
}

} // namespace platform
