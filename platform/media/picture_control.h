#pragma once

// Base of the player controls that show a picture: it owns the MediaSession and a VideoSurface
// filling the control, kept at the size of the video. Main thread only.

#include "platform/media/media_session.h"

#include <QWidget>
#include <memory>

namespace platform {

class VideoSurface;

class PictureControl : public QWidget {
    Q_OBJECT
public:
    ~PictureControl() override;

    // The playback underneath, for tests and diagnostics.
    MediaSession &session() { return *session_; }
    VideoSurface &surface() { return *surface_; }

protected:
    PictureControl(std::unique_ptr<MediaSession> session, QWidget *parent);

    std::unique_ptr<MediaSession> session_;
    VideoSurface *surface_ = nullptr;
};

} // namespace platform
