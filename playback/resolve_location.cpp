#include "playback/resolve_location.h"

#include "foundation/log.h"
#include "playback/location_classifier.h"
#include "playback/media_probe.h"

namespace ferlio {
namespace {

// The code for a remote location the classifier did not know: '2' when its server says it is
// media, else '6' with the location as the page.
char askServer(const std::string &stream, std::string &page, const std::atomic<bool> &cancel)
{
    const MediaProbe probe = ProbeMediaLocation(stream, cancel);
    if (probe.media) {
        WriteLog("ResolveLocation: " + stream.substr(0, 300) + " answers " + probe.contentType +
                 ": played by the media engine");
        return '2';
    }
    if (probe.asked)
        WriteLog("ResolveLocation: " + stream.substr(0, 300) + " answers " +
                 (probe.contentType.empty() ? std::string("no type") : probe.contentType) +
                 ": shown as a web page");
    page = stream;
    return '6';
}

} // namespace

ResolvedLocation ResolveLocation(const std::string &location, char code, bool isFile,
                                 const std::atomic<bool> &cancel)
{
    ResolvedLocation resolved;
    resolved.stream = location;
    const auto arrow = location.find("->");
    if (arrow != std::string::npos) {
        resolved.page = location.substr(arrow + 2);
        resolved.stream.erase(arrow);
        if (code == '0' && !resolved.stream.empty())
            code = ClassifyStreamUrl(resolved.stream);
        // The page plays the stream: its template is the one for the stream's engine.
        if (code == '0')
            code = '6';
        else if (code == '1')
            code = '4';
        else if (code == '2')
            code = '5';
    } else {
        if (code == '0')
            code = ClassifyStreamUrl(resolved.stream);
        if (code == '0' && !isFile)
            code = askServer(resolved.stream, resolved.page, cancel);
    }
    resolved.code = code;
    resolved.engine = EngineKindOf(code);
    return resolved;
}

} // namespace ferlio
