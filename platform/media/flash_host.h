#pragma once

// A Flash-like host control. Its "movie" is our native FlashMovie: setting Movie to
// "file://<path of the movie file>?<parameters>" loads it (the file must exist); "file://" or an
// empty text unloads it, after which the movie calls nothing. CallFunction hands an invoke
// request to the movie and returns its XML answer synchronously (each request is logged at debug
// level in the category "platform.flash.requests"); the movie's own calls arrive as
// FlashCall, always queued. Main thread only; the parent widget owns the control.

#include "platform/media/media_session.h"

#include <QWidget>
#include <memory>
#include <string>

namespace platform {

class FlashMovie;

class FlashHost : public QWidget {
    Q_OBJECT
public:
    // Returns null when the player core could not be started, with a log line.
    static FlashHost *create(QWidget *parent);
    ~FlashHost() override;

    std::string Movie() const { return movie_; }
    // Throws std::runtime_error when the movie file does not exist (the previous movie is then
    // unloaded).
    void SetMovie(const std::string &movie);
    int BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(int color);
    std::string AllowFullScreen() const { return allowFullScreen_; }
    void SetAllowFullScreen(const std::string &allow) { allowFullScreen_ = allow; }
    // Throws std::runtime_error when no movie is loaded or the movie lacks the function.
    std::string CallFunction(const std::string &request);

    // The playback underneath, for tests and diagnostics.
    MediaSession &session() { return *session_; }

signals:
    void FlashCall(const QString &request);

private:
    FlashHost(std::unique_ptr<MediaSession> session, QWidget *parent);

    std::unique_ptr<MediaSession> session_;
    FlashMovie *player_ = nullptr;
    std::string movie_;
    int backgroundColor_ = 0xFFFFFF;
    std::string allowFullScreen_ = "false";
};

} // namespace platform
