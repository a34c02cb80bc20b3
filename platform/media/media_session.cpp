/*
 * Plays one location at a time, or the entries of a playlist, through an mpv core and turns the
 * core's events into a small set of states. open() reads or fetches a playlist if needed and hands
 * the entries to mpv; the events that follow drive opened, stateChanged and failed. generation_
 * marks each attempt so that queued work of an earlier one is dropped, and active_ tells whether
 * the present attempt still runs. Worker threads only download and expand playlists; their results
 * are queued back to the session's thread.
 */
#include "platform/media/media_session.h"

#include "platform/diag/problem_log.h"
#include "platform/media/playlist_expander.h"
#include "platform/net/curl_transfer.h"
#include "platform/text/ascii_text.h"

#include <QFile>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace platform {
namespace {

// 1 MiB (1,048,576 bytes), applied to local playlist files and to downloads alike.
constexpr qint64 maxPlaylistBytes = 1 << 20;
// A server has 15 s in all to start answering, then at most 10 s between two pieces.
constexpr long playlistConnectTimeoutMs = 5000;
constexpr long playlistReadTimeoutMs = 10000;

MpvOptions &extraOptions()
{
    // Created on first use, so it can be filled before the first session exists.
    static MpvOptions options;
    return options;
}

MpvOptions coreOptions(bool withPicture)
{
    // "idle" keeps the core running with nothing to play, so one core serves many open() calls.
    // With "keep-open" off, mpv ends an entry at its end, which onEndFile relies on. The null
    // audio fallback lets media play on a machine without a sound device.
    MpvOptions options = {
        {"config", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"ytdl", "no"},
        {"load-scripts", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"audio-display", "no"},
        {"audio-fallback-to-null", "yes"},
        {"vo", withPicture ? "libmpv" : "null"},
        {"force-window", "no"},
        {"network-timeout", "20"},
    };
    for (const auto &option : extraOptions())
        options.push_back(option);
    return options;
}

bool isLocalPath(const std::string &location)
{
    return location.find("://") == std::string::npos || location.rfind("file://", 0) == 0;
}

} // namespace

// One playlist download. It lives on the heap because its thread keeps a pointer to it while
// fetches_ grows or shrinks.
struct MediaSession::PlaylistFetch {
    CurlTransfer transfer {{playlistConnectTimeoutMs, playlistReadTimeoutMs}};
    std::atomic<bool> done {false};
    std::thread thread;
};

void setExtraMediaOptions(const MpvOptions &options)
{
    // The options are copied when a core is created, so sessions that already exist are not
    // affected.
    extraOptions() = options;
}

std::unique_ptr<MediaSession> MediaSession::create(bool withPicture)
{
    auto core = MpvCore::create(coreOptions(withPicture));
    if (!core)
        return nullptr;
    return std::unique_ptr<MediaSession>(new MediaSession(std::move(core)));
}

MediaSession::MediaSession(std::unique_ptr<MpvCore> core) : core_(std::move(core))
{
    // Changes of these two only trigger updatePlayingState, which reads both values anew from the
    // core.
    core_->observe("pause");
    core_->observe("paused-for-cache");
    for (const char *name : {"cache-buffering-state", "duration", "seekable", "partially-seekable", "dwidth",
                             "dheight", "audio-bitrate", "video-bitrate", "time-pos"})
        core_->observe(name, MpvValue::Number);
    core_->observe("metadata", MpvValue::Map);
    core_->observe("media-title", MpvValue::Text);
    connect(core_.get(), &MpvCore::event, this, &MediaSession::onEvent);
    // Runs from open() until the first playback restart, so it also covers the time spent fetching
    // a playlist.
    openTimer_.setSingleShot(true);
    connect(&openTimer_, &QTimer::timeout, this,
            [this] { fail("no answer within " + std::to_string(openTimeoutMs_) + " ms"); });
}

MediaSession::~MediaSession()
{
    ++generation_;
    // Waits for the threads, because they capture this session and queue calls to it.
    endFetches(true);
}

bool MediaSession::isNetwork() const
{
    return !isLocalPath(location_);
}

void MediaSession::open(const std::string &location, bool startPaused)
{
    // Raised before anything else, so callbacks still queued from the previous attempt no longer
    // match and do nothing.
    ++generation_;
    endFetches(false);
    // play() passes location_ itself as the argument; this is then a harmless self-assignment.
    location_ = location;
    active_ = true;
    stopRequested_ = false;
    loaded_ = false;
    endPosition_ = 0;
    restarted_ = false;
    // The largest id stands for "nothing handed to mpv yet"; stop() tests for it.
    firstEntryId_ = std::numeric_limits<int64_t>::max();
    // Set before loading, so a paused start does not play a first moment.
    core_->setFlag("pause", startPaused);
    // Asked again at every open, so changed preferences take effect with the next location.
    if (preferences_)
        for (const auto &[name, value] : preferences_())
            core_->setString(name, value);
    openTimer_.start(openTimeoutMs_);
    if (location.empty()) {
        failLater("empty location");
    } else if (!isExpandablePlaylist(location)) {
        loadEntries({location});
    } else if (isLocalPath(location)) {
        QString path =
            QString::fromStdString(location.rfind("file://", 0) == 0 ? location.substr(7) : location);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxPlaylistBytes) {
            failLater("playlist cannot be read: " + location);
            return;
        }
        auto entries = expandPlaylist(file.readAll().toStdString(), location);
        // Queued, so that even an empty playlist reports after open() returned.
        int generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, entries, generation] {
                if (generation == generation_)
                    loadEntries(entries);
            },
            Qt::QueuedConnection);
    } else {
        fetchPlaylist(location);
    }
}

void MediaSession::fetchPlaylist(const std::string &location)
{
    auto fetch = std::make_unique<PlaylistFetch>();
    PlaylistFetch *job = fetch.get();
    job->transfer.setBodyLimit(maxPlaylistBytes);
    // Copied here because the worker must not read generation_ while the session's thread may
    // change it.
    const int generation = generation_;
    job->thread = std::thread([this, job, location, generation] {
        std::string text;
        const TransferResult result =
            job->transfer.httpGet(location, [&text](const char *data, std::size_t size) {
                text.append(data, size);
                return true;
            });
        std::vector<std::string> entries;
        if (result.ok)
            entries = expandPlaylist(text, location);
        // The session joins this thread before it goes, so the call is always safe.
        if (!job->transfer.aborted())
            QMetaObject::invokeMethod(
                this,
                [this, generation, error = result.ok ? std::string() : result.error, entries] {
                    playlistFetched(generation, error, entries);
                },
                Qt::QueuedConnection);
        // Set as the thread's last act, so an endFetches call that sees it can join almost without
        // waiting.
        job->done = true;
    });
    fetches_.push_back(std::move(fetch));
}

void MediaSession::playlistFetched(int generation, const std::string &error,
                                   const std::vector<std::string> &entries)
{
    // A failed open (its time-out) leaves the generation as it is but no longer listens.
    if (generation != generation_ || !active_)
        return;
    // The thread that queued this result may not have set done yet; it then stays in the list
    // until a later call collects it.
    endFetches(false);
    if (!error.empty()) {
        fail("playlist cannot be read: " + error);
        return;
    }
    loadEntries(entries);
}

// Aborted transfers end within one poll of libcurl; threads are joined once they are done, or at
// once when waiting.
void MediaSession::endFetches(bool wait)
{
    for (auto it = fetches_.begin(); it != fetches_.end();) {
        (*it)->transfer.abort();
        // A std::thread must be joined before it is destroyed, otherwise the program terminates.
        // Without waiting, a thread that still runs is therefore left in the list.
        if (wait || (*it)->done) {
            (*it)->thread.join();
            it = fetches_.erase(it);
        } else {
            ++it;
        }
    }
}

void MediaSession::loadEntries(const std::vector<std::string> &entries)
{
    if (entries.empty()) {
        failLater("playlist lists no location: " + location_);
        return;
    }
    // Only the first entry decides whether loading failed; the results for the later ones are not
    // looked at.
    int64_t first = core_->loadFile(entries.front(), false);
    if (first < 0) {
        failLater("cannot load " + entries.front());
        return;
    }
    firstEntryId_ = first;
    for (std::size_t i = 1; i < entries.size(); ++i)
        core_->loadFile(entries[i], true);
}

void MediaSession::play()
{
    // After an end, a stop or a failure there is nothing to resume, so the whole location is
    // opened again.
    if (active_)
        core_->setFlag("pause", false);
    else if (!location_.empty())
        open(location_);
}

void MediaSession::pause()
{
    // Ignored while nothing is active; a later open() sets the pause flag itself.
    if (active_)
        core_->setFlag("pause", true);
}

void MediaSession::stop()
{
    if (!active_)
        return;
    openTimer_.stop();
    if (firstEntryId_ == std::numeric_limits<int64_t>::max()) {
        // Nothing handed to mpv yet (a playlist still being read).
        ++generation_;
        // mpv holds nothing of this attempt and will send no end event, so Stopped is reported by
        // the queued call below. An open() made before that call runs changes the generation and
        // suppresses it.
        endFetches(false);
        active_ = false;
        int generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_)
                    setState(MediaState::Stopped);
            },
            Qt::QueuedConnection);
        return;
    }
    // The state changes only when mpv confirms with an end event. This flag lets onEndFile tell
    // that event from a mere change of entry.
    stopRequested_ = true;
    core_->command({"stop"});
}

void MediaSession::next()
{
    // "force" would end playback when there is no further entry, hence the check: at position 2 of
    // 3, 2 + 1 < 3 is false and nothing is sent.
    if (active_ && playlistPos() + 1 < playlistCount())
        core_->command({"playlist-next", "force"});
}

void MediaSession::previous()
{
    if (active_ && playlistPos() > 0)
        core_->command({"playlist-prev", "force"});
}

void MediaSession::failLater(const std::string &message)
{
    // Lets open() return before failed is emitted; a newer attempt cancels the report.
    int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, message, generation] {
            if (generation == generation_)
                fail(message);
        },
        Qt::QueuedConnection);
}

void MediaSession::fail(const std::string &message)
{
    if (!active_)
        return;
    // Cleared first, so a second cause of failure for the same attempt finds it inactive and stays
    // silent.
    active_ = false;
    loaded_ = false;
    openTimer_.stop();
    endFetches(false);
    core_->command({"stop"});
    // Stopped without a state change: the failure is the one signal of this attempt.
    state_ = MediaState::Stopped;
    logProblem("media: " + location_ + ": " + message);
    // Emitted last, when all fields are settled, so a listener may call open() from its slot.
    emit failed(QString::fromStdString(message));
}

void MediaSession::setState(MediaState state)
{
    if (state == state_)
        return;
    // Stored before the signal, so a listener that queries the session sees the new state.
    state_ = state;
    emit stateChanged(state);
}

void MediaSession::onEvent(const MpvEvent &event)
{
    switch (event.kind) {
    case MpvEvent::Kind::StartFile:
        if (!isCurrent(event.entryId))
            return;
        currentEntryId_ = event.entryId;
        // Values of the previous entry must not show up for this one, for example its duration or
        // title.
        known_.clear();
        endPosition_ = 0;
        metadata_.clear();
        mediaTitle_.clear();
        loaded_ = false;
        restarted_ = false;
        setState(MediaState::Opening);
        return;
    case MpvEvent::Kind::FileLoaded:
        // This event and PlaybackRestart are judged by the entry of the latest StartFile, whose id
        // was kept in currentEntryId_.
        if (!isCurrent(currentEntryId_))
            return;
        loaded_ = true;
        {
            // A listener of opened may open something else; Buffering would then be reported for
            // the wrong attempt.
            int generation = generation_;
            emit opened();
            if (generation == generation_)
                setState(MediaState::Buffering);
        }
        return;
    case MpvEvent::Kind::PlaybackRestart:
        if (!isCurrent(currentEntryId_) || !loaded_)
            return;
        // mpv sends this event after a seek too. The repeated call is harmless, since setState
        // ignores an unchanged state.
        restarted_ = true;
        openTimer_.stop();
        updatePlayingState();
        return;
    case MpvEvent::Kind::EndFile:
        onEndFile(event);
        return;
    case MpvEvent::Kind::PropertyChange:
        onProperty(event);
        return;
    }
}

void MediaSession::onEndFile(const MpvEvent &event)
{
    if (!isCurrent(event.entryId))
        return;
    switch (event.endReason) {
    // mpv replaces a redirected entry with the entries it points to, so the attempt goes on.
    case MpvEvent::EndReason::Redirect:
    case MpvEvent::EndReason::Quit:
        return;
    case MpvEvent::EndReason::Error:
        // An error in one entry ends the whole attempt, including the entries still waiting.
        fail(event.error);
        return;
    case MpvEvent::EndReason::Stop:
        // Without a stop of ours, mpv is moving to another entry of the playlist.
        if (!stopRequested_)
            return;
        active_ = false;
        loaded_ = false;
        setState(MediaState::Stopped);
        return;
    case MpvEvent::EndReason::Eof: {
        if (!loaded_) {
            fail("no playable media");
            return;
        }
        // Determined before any signal goes out, since a listener could change the playlist.
        bool last = isLastEntry(event.entryId);
        // Keeps the final position, which positionSeconds() returns once loaded_ is false.
        endPosition_ = knownValue("time-pos", false);
        loaded_ = false;
        if (last) {
            active_ = false;
            openTimer_.stop();
        }
        // The last entry reports Ended and then Stopped, unless a listener of Ended has already
        // opened something new. Before a further entry the state stays Ended until its StartFile.
        int generation = generation_;
        setState(MediaState::Ended);
        if (last && generation == generation_)
            setState(MediaState::Stopped);
        return;
    }
    }
}

void MediaSession::onProperty(const MpvEvent &event)
{
    if (!active_)
        return;
    const std::string &name = event.property;
    // Keep what mpv last said: a value read later may already be gone with the entry.
    if (event.value)
        known_[name] = *event.value;
    if (event.map)
        metadata_ = *event.map;
    if (event.text)
        mediaTitle_ = *event.text;
    if (name == "pause" || name == "paused-for-cache") {
        updatePlayingState();
    } else if (name == "cache-buffering-state") {
        emit bufferingChanged(bufferingPercent());
    } else if (name == "metadata" || name == "media-title") {
        // Before the file is loaded, metadata() and mediaTitle() return empty texts, so the signal
        // would have nothing to show.
        if (loaded_)
            emit metadataChanged();
    } else if (name == "dwidth" || name == "dheight") {
        emit videoSizeChanged();
    }
}

void MediaSession::updatePlayingState()
{
    // Until the first restart the state stays Opening or Buffering, whatever the two flags say.
    if (!active_ || !loaded_ || !restarted_)
        return;
    // Pause is tested first: a paused session reports Paused even while the cache is filling.
    if (core_->getFlag("pause").value_or(false))
        setState(MediaState::Paused);
    else if (core_->getFlag("paused-for-cache").value_or(false))
        setState(MediaState::Buffering);
    else
        setState(MediaState::Playing);
}

bool MediaSession::isLastEntry(int64_t entryId) const
{
    int count = playlistCount();
    for (int i = 0; i < count; ++i) {
        if (core_->getInt("playlist/" + std::to_string(i) + "/id").value_or(-1) == entryId)
            return i == count - 1;
    }
    // An entry no longer in the playlist counts as the last, so its end still leads to Stopped.
    return true;
}

double MediaSession::knownValue(const std::string &name, bool isFlag) const
{
    // The last observed value wins; the core is asked only when none is stored. A successful
    // answer is kept until the next entry starts, while a missing one yields 0 and is asked for
    // again next time. Flags are stored as 1 or 0.
    auto it = known_.find(name);
    if (it != known_.end())
        return it->second;
    std::optional<double> value;
    if (isFlag) {
        if (auto flag = core_->getFlag(name))
            value = *flag ? 1 : 0;
    } else {
        value = core_->getDouble(name);
    }
    if (value)
        known_[name] = *value;
    return value.value_or(0);
}

double MediaSession::positionSeconds() const
{
    return loaded_ ? core_->getDouble("time-pos").value_or(0) : endPosition_;
}

void MediaSession::setPositionSeconds(double seconds)
{
    // Has no effect before the file is loaded. Negative targets become 0, so -3 seeks to the
    // start.
    if (loaded_)
        core_->command({"seek", std::to_string(std::max(0.0, seconds)), "absolute"});
}

bool MediaSession::canSeek() const
{
    // mpv sets "partially-seekable" when it can seek only within its cache, which does not count
    // as seekable here.
    return loaded_ && knownValue("seekable", true) != 0 && knownValue("partially-seekable", true) == 0;
}

double MediaSession::durationSeconds() const
{
    // A live stream's "duration" grows with what was received; it has no length. A file with a
    // known size is finite even where the server cannot seek (no byte ranges).
    const bool finite = canSeek() || (loaded_ && knownValue("file-size", false) > 0);
    return finite ? knownValue("duration", false) : 0;
}

int MediaSession::bitRate() const
{
    if (!loaded_)
        return 0;
    // Audio and video are added, in bits per second; a missing one counts as 0.
    return static_cast<int>(knownValue("audio-bitrate", false) + knownValue("video-bitrate", false));
}

int MediaSession::nominalBitRate() const
{
    std::string icy = metadata("icy-br");
    // The header states kbit/s, so "128" becomes 128000. Text without a leading number gives 0.
    return icy.empty() ? 0 : std::atoi(icy.c_str()) * 1000;
}

int MediaSession::bufferingPercent() const
{
    // Both read from mpv at once: the change events of the two can still wait in either order, and
    // the last event's 100 % of the cache before a stall would be told while it already waits.
    if (core_->getFlag("paused-for-cache").value_or(false))
        return static_cast<int>(core_->getDouble("cache-buffering-state").value_or(0));
    // Outside a stall, running or paused playback counts as full, and each other state as 0.
    return state_ == MediaState::Playing || state_ == MediaState::Paused ? 100 : 0;
}

int MediaSession::videoWidth() const
{
    return loaded_ ? static_cast<int>(knownValue("dwidth", false)) : 0;
}

int MediaSession::videoHeight() const
{
    return loaded_ ? static_cast<int>(knownValue("dheight", false)) : 0;
}

std::string MediaSession::metadata(const std::string &key) const
{
    if (!loaded_)
        return {};
    auto it = metadata_.find(platform::lowerAscii(key));
    if (it != metadata_.end())
        return it->second;
    // mpv is asked only while no metadata map has arrived; afterwards a key missing from the map
    // simply means empty.
    return metadata_.empty() ? core_->getString("metadata/by-key/" + key) : std::string();
}

std::string MediaSession::mediaTitle() const
{
    if (!loaded_)
        return {};
    return mediaTitle_.empty() ? core_->getString("media-title") : mediaTitle_;
}

int MediaSession::playlistCount() const
{
    return static_cast<int>(core_->getInt("playlist-count").value_or(0));
}

int MediaSession::playlistPos() const
{
    // -1 means no current entry. With an empty playlist next() then compares 0 < 0 and previous()
    // -1 > 0, so neither sends a command.
    return static_cast<int>(core_->getInt("playlist-pos").value_or(-1));
}

void MediaSession::setVolume(int volume)
{
    core_->setDouble("volume", std::clamp(volume, 0, 100));
}

void MediaSession::setMute(bool mute)
{
    core_->setFlag("mute", mute);
}

void MediaSession::setBalance(int balance)
{
    balance = std::clamp(balance, -100, 100);
    // The engines apply their balance again at every start of playing: a changed filter chain would
    // restart the audio output each time.
    if (balance == balance_)
        return;
    balance_ = balance;
    if (balance == 0) {
        // In the middle position no filter is needed, so the chain is emptied.
        core_->setString("af", "");
        return;
    }
    char filter[96];
    // Scales the range -100..100 to -1.00..1.00: a balance of 50 gives balance_out=0.50.
    std::snprintf(filter, sizeof filter, "@bal:lavfi=[stereotools=balance_out=%.2f]", balance / 100.0);
    core_->setString("af", filter);
}

} // namespace platform
