/*
 * Translates between a MediaSession and the XML invokes of the host. Session signals become
 * numbered state calls sent through outgoing, while requests arriving in call are turned into
 * session commands or property reads and answered directly. Playback starts from a queued step
 * after construction, so the ready report precedes the opening of the location. The session is
 * only borrowed and must outlive the movie.
 */
#include "platform/media/flash_movie.h"

#include "platform/media/flash_xml.h"

#include <cmath>
#include <stdexcept>

namespace platform {

FlashMovie::FlashMovie(MediaSession &session, const std::map<std::string, std::string> &parameters,
                       QObject *parent)
    : QObject(parent), session_(session)
{
    std::string location;
    auto get = [&](const char *key) {
        auto it = parameters.find(key);
        return it == parameters.end() ? std::string() : it->second;
    };
    // "url" wins over the other keys; "streamer" counts only together with "file". With none of
    // them the location stays empty, which the queued start below reports as OnError.
    if (!get("url").empty())
        location = get("url");
    else if (!get("streamer").empty() && !get("file").empty())
        location = get("streamer") + "/" + get("file");
    else
        location = get("file");

    connect(&session_, &MediaSession::stateChanged, this, [this](MediaState state) {
        switch (state) {
        case MediaState::Opening:
            // Each playlist entry passes through Opening again, so each gets its own
            // OnRecvMetaData.
            metadataSent_ = false;
            report(session_.isNetwork() ? 3 : 2);
            return;
        case MediaState::Buffering:
            report(4);
            return;
        case MediaState::Playing:
            sendMetadataOnce();
            report(7);
            return;
        case MediaState::Paused:
            sendMetadataOnce();
            report(6);
            return;
        case MediaState::Ended:
            report(10);
            return;
        case MediaState::Stopped:
            report(5);
            return;
        case MediaState::Idle:
            return;
        }
    });
    connect(&session_, &MediaSession::failed, this,
            [this](const QString &message) { send("OnError", flashString(message.toStdString())); });

    // Queued so that the creator can connect to outgoing first; otherwise the ready report would
    // reach nobody. With this object as context, Qt drops the step if the movie is deleted before
    // it runs.
    QMetaObject::invokeMethod(
        this,
        [this, location] {
            report(0);
            if (location.empty())
                send("OnError", flashString("no location given"));
            else
                session_.open(location);
        },
        Qt::QueuedConnection);
}

FlashMovie::~FlashMovie()
{
    // Disconnecting comes first, so the stop that follows cannot report through a movie that is
    // being destroyed.
    disconnect(&session_, nullptr, this, nullptr);
    session_.stop();
}

void FlashMovie::sendMetadataOnce()
{
    // Only once playback has started is the picture size known: mpv learns it from the first
    // decoded frame, which may come well after the file was opened.
    if (metadataSent_)
        return;
    metadataSent_ = true;
    send("OnRecvMetaData", {});
}

void FlashMovie::report(int state)
{
    send("OnStateChange", flashString(std::to_string(state)));
}

void FlashMovie::send(const std::string &name, const std::string &argumentsXml)
{
    emit outgoing(QString::fromStdString(flashInvoke(name, argumentsXml)));
}

std::string FlashMovie::call(const std::string &request)
{
    std::string name = flashInvokeName(request);
    auto args = flashInvokeArguments(request);
    if (name == "handleCmd")
        return handleCmd(request);
    if (name == "getProperty" && !args.empty())
        return getProperty(args.front().text);
    // An unknown function throws, and so does getProperty without an argument; an unknown command
    // inside handleCmd merely answers false.
    throw std::runtime_error("the movie has no function \"" + name + "\"");
}

std::string FlashMovie::handleCmd(const std::string &request)
{
    auto args = flashInvokeArguments(request);
    std::string command = args.empty() ? std::string() : args[0].text;
    // Null when the request carries only the command, so the branches that need a value test it
    // first.
    const FlashValue *value = args.size() > 1 ? &args[1] : nullptr;
    if (command == "PAUSE") {
        session_.pause();
    } else if (command == "RESUME") {
        session_.play();
    } else if (command == "STOP" && value && value->kind == FlashValue::Kind::Number) {
        // STOP with a number is a seek in seconds: "12.5" goes to 12.5 s and playback is not
        // stopped. This test must stand before the plain STOP, which would otherwise take both
        // forms.
        session_.setPositionSeconds(std::atof(value->text.c_str()));
    } else if (command == "STOP") {
        session_.stop();
    } else if (command == "MUTE" && value) {
        // Only the text "true" mutes; a different value unmutes.
        session_.setMute(value->text == "true");
    } else if (command == "VOLUME" && value) {
        session_.setVolume(std::atoi(value->text.c_str()));
    } else {
        return flashBool(false);
    }
    return flashBool(true);
}

std::string FlashMovie::getProperty(const std::string &name)
{
    // Times are rounded to whole milliseconds: 12.3456 s becomes 12346. DATARATE prefers the
    // measured rate, falls back to the nominal one and is cut to thousands, so 128500 gives 128.
    // An unknown name answers undefined instead of throwing.
    long long value = 0;
    if (name == "DURATION")
        value = std::llround(session_.durationSeconds() * 1000);
    else if (name == "HASVIDEO")
        return flashBool(session_.videoWidth() > 0 && session_.videoHeight() > 0);
    else if (name == "VIDEO_WIDTH")
        value = session_.videoWidth();
    else if (name == "VIDEO_HEIGHT")
        value = session_.videoHeight();
    else if (name == "DATARATE")
        value = (session_.bitRate() > 0 ? session_.bitRate() : session_.nominalBitRate()) / 1000;
    else if (name == "BUFFERING_PROGRESS")
        value = session_.bufferingPercent();
    else if (name == "PLAYPOSTIME")
        value = std::llround(session_.positionSeconds() * 1000);
    else
        return "<undefined/>";
    return flashNumber(value);
}

} // namespace platform
