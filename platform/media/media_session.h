#pragma once

// One playback on one MpvCore, told as plain states that the media controls turn into their own
// numbers. Rules every control relies on:
// - only the current location reports: a location replaced by `open` or `stop` ends silently;
// - a failed attempt reports `failed` exactly once and then stands in Stopped without a state
//   change; a location that neither plays nor fails within the open timeout fails too;
// - the end of the last entry reports Ended and then Stopped; between entries only Ended;
// - ASX, WAX, WVX and RAM playlists are read by us (local or HTTP) and their entries queued; a
//   remote one is fetched on a worker thread that `open`, `stop` and the destructor end at once.
// Every signal comes from a queued call in the owner thread (never inside a call into this
// class). Units: seconds for times, bit/s for rates, 0..100 for volume and percentages, -100..100
// for balance. Main thread only.

#include "platform/media/mpv_core.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class MediaState { Idle, Opening, Buffering, Playing, Paused, Ended, Stopped };

// Options given to every core made from now on, after the program's own (tests use "ao=null").
void setExtraMediaOptions(const MpvOptions &options);

class MediaSession : public QObject {
    Q_OBJECT
public:
    // Returns null when libmpv could not be started, with a log line. Without a picture, video is
    // still decoded (its size is known) but never drawn.
    static std::unique_ptr<MediaSession> create(bool withPicture = true);
    ~MediaSession() override;

    void open(const std::string &location, bool startPaused = false);
    void play();
    void pause();
    void stop();
    void next();
    void previous();
    void setOpenTimeoutMs(int ms) { openTimeoutMs_ = ms; }
    // Options read again before each open (the players' stored preferences).
    void setPreferences(std::function<MpvOptions()> source) { preferences_ = std::move(source); }

    MediaState state() const { return state_; }
    const std::string &location() const { return location_; }
    bool isLoaded() const { return loaded_; }
    bool isNetwork() const;

    double positionSeconds() const; // after an end of file, where it ended
    void setPositionSeconds(double seconds);
    double durationSeconds() const; // 0 when unknown or live
    bool canSeek() const;           // seekable as a whole, not only inside the cache
    int bitRate() const;            // measured audio plus video bit rate
    int nominalBitRate() const;     // the stream's announced rate (icy-br), else 0
    int bufferingPercent() const;
    int videoWidth() const;
    int videoHeight() const;
    std::string metadata(const std::string &key) const; // "title", "artist", "copyright", ...
    std::string mediaTitle() const;                     // title, ICY title or the file name
    int playlistCount() const;
    int playlistPos() const;

    void setVolume(int volume);
    void setMute(bool mute);
    void setBalance(int balance);

    MpvCore &core() { return *core_; }

signals:
    void stateChanged(platform::MediaState state);
    void opened();
    void failed(const QString &message);
    void metadataChanged();
    void videoSizeChanged();
    void bufferingChanged(int percent);

private:
    explicit MediaSession(std::unique_ptr<MpvCore> core);
    void onEvent(const MpvEvent &event);
    void onEndFile(const MpvEvent &event);
    void onProperty(const MpvEvent &event);
    void loadEntries(const std::vector<std::string> &entries);
    struct PlaylistFetch;
    void fetchPlaylist(const std::string &location);
    void playlistFetched(int generation, const std::string &error, const std::vector<std::string> &entries);
    void endFetches(bool wait);
    void fail(const std::string &message);
    void failLater(const std::string &message);
    void setState(MediaState state);
    void updatePlayingState();
    bool isLastEntry(int64_t entryId) const;
    double knownValue(const std::string &name, bool isFlag) const;
    bool isCurrent(int64_t entryId) const { return active_ && entryId >= firstEntryId_; }

    std::unique_ptr<MpvCore> core_;
    MediaState state_ = MediaState::Idle;
    std::string location_;
    bool active_ = false; // the current location still reports
    bool stopRequested_ = false;
    bool loaded_ = false;
    bool restarted_ = false;
    int64_t firstEntryId_ = 0; // entries below it belong to replaced locations
    int64_t currentEntryId_ = -1;
    int generation_ = 0; // counts opens and stops, so that late work of an old one is dropped
    int openTimeoutMs_ = 30000;
    std::function<MpvOptions()> preferences_;
    int balance_ = 0; // as applied to the audio filters
    // Values of the current entry as mpv last reported them: reading them later may find the
    // entry already gone.
    mutable std::map<std::string, double> known_;
    double endPosition_ = 0; // where the last entry ended; 0 once another opens
    std::map<std::string, std::string> metadata_;
    std::string mediaTitle_;
    QTimer openTimer_;
    std::vector<std::unique_ptr<PlaylistFetch>> fetches_; // the running one last
};

} // namespace platform
