#pragma once

// The one wrapper of libmpv. Everything mpv reports (events and changes of observed properties)
// arrives as the signal `event`, emitted in the thread that owns the object (the main thread),
// from a queued call: never inside a call into this class. Getters read mpv synchronously and
// give an empty optional or string when the property is unavailable. Video frames are drawn by
// mpv's software renderer into memory the caller owns (`renderSoftware`), so no window system or
// GPU is needed. Not thread-safe: one thread uses one object.

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_render_context;

namespace platform {

struct MpvEvent {
    enum class Kind { StartFile, FileLoaded, PlaybackRestart, EndFile, PropertyChange };
    enum class EndReason { Eof, Stop, Quit, Error, Redirect };
    Kind kind = Kind::PropertyChange;
    int64_t entryId = 0; // playlist entry of file events
    EndReason endReason = EndReason::Eof;
    std::string error;           // text of an EndFile with reason Error
    std::string property;        // name of a PropertyChange
    // Its value when observed with one (empty: unavailable), as mpv had it when it changed.
    std::optional<double> value;
    std::optional<std::string> text;
    std::optional<std::map<std::string, std::string>> map; // keys lower-case
};

using MpvOptions = std::vector<std::pair<std::string, std::string>>;

// How an observed property's value comes with its change: none, a number (flags as 0 or 1), a
// text, or a map of texts.
enum class MpvValue { None, Number, Text, Map };

class MpvCore : public QObject {
    Q_OBJECT
public:
    // Sets LC_NUMERIC to "C" (mpv refuses other numeric locales), applies the options before
    // initialisation and prepares the software video renderer. Returns null on failure, with a
    // log line.
    static std::unique_ptr<MpvCore> create(const MpvOptions &options);
    ~MpvCore() override;

    // Returns false on failure, with a log line.
    bool command(const std::vector<std::string> &args);
    // Loads a location ("replace" or "append"); returns its playlist entry id, or -1 on failure.
    int64_t loadFile(const std::string &location, bool append);

    bool setString(const std::string &name, const std::string &value);
    bool setFlag(const std::string &name, bool value);
    bool setDouble(const std::string &name, double value);
    std::string getString(const std::string &name) const;
    std::optional<double> getDouble(const std::string &name) const;
    std::optional<int64_t> getInt(const std::string &name) const;
    std::optional<bool> getFlag(const std::string &name) const;
    // Changes of the property arrive as PropertyChange events carrying the value as asked for.
    void observe(const std::string &name, MpvValue value = MpvValue::None);

    // Draws the current video frame as 32-bit "rgb0" pixels into the caller's buffer. Returns
    // false when there is no frame to draw.
    bool renderSoftware(int width, int height, std::size_t stride, void *pixels);

signals:
    void event(const platform::MpvEvent &event);
    // A new video frame is ready to be drawn (queued, main thread).
    void frameReady();

private:
    explicit MpvCore(mpv_handle *handle);
    Q_INVOKABLE void drain();

    mpv_handle *handle_ = nullptr;
    mpv_render_context *render_ = nullptr;
};

} // namespace platform
