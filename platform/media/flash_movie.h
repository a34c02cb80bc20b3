#pragma once

// Our native stand-in for the player movie that the Flash-like host loads. It plays the location
// of its parameters through the host's MediaSession and speaks the movie vocabulary:
// - called: "handleCmd" with PAUSE, RESUME, STOP, STOP and a number (seek, seconds), MUTE and a
//   boolean, VOLUME and a number 0..100; "getProperty" with DURATION (ms), HASVIDEO,
//   VIDEO_WIDTH, VIDEO_HEIGHT (pixels), DATARATE (kbit/s), BUFFERING_PROGRESS (%), PLAYPOSTIME (ms);
// - calling: "OnStateChange" (0 ready first, then 2 opening, 3 connecting, 4 buffering,
//   7 playing, 6 paused, 10 ended, 5 stopped), "OnRecvMetaData" once playback has started,
//   before the first 7 (or 6) of each entry, and
//   "OnError" once for a failure (never followed by 5).
// Parameters: "url" (the location), or "streamer" and "file" (joined with '/'), or "file".
// Outgoing calls are queued, never made inside `call` or the constructor, and none is made after
// the movie is destroyed. Main thread only.

#include "platform/media/media_session.h"

#include <QObject>
#include <map>
#include <string>

namespace platform {

class FlashMovie : public QObject {
    Q_OBJECT
public:
    FlashMovie(MediaSession &session, const std::map<std::string, std::string> &parameters, QObject *parent);
    ~FlashMovie() override;

    // Answers an invoke request. Throws std::runtime_error for a function the movie lacks.
    std::string call(const std::string &request);

signals:
    void outgoing(const QString &request);

private:
    std::string handleCmd(const std::string &request);
    std::string getProperty(const std::string &name);
    void sendMetadataOnce();
    void report(int state);
    void send(const std::string &name, const std::string &argumentsXml);

    MediaSession &session_;
    bool metadataSent_ = false; // for the current entry
};

} // namespace platform
