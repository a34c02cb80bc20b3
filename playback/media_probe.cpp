#include "playback/media_probe.h"

#include "foundation/responsive_call.h"
#include "platform/browser/page_fetch.h"
#include "platform/text/ascii_text.h"

#include <atomic>

namespace ferlio {

MediaProbe ProbeMediaLocation(const std::string &url, const std::atomic<bool> &cancel)
{
    MediaProbe probe;
    const std::string lower = platform::lowerAscii(platform::trim(url, " \t\r\n"));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        return probe;
    platform::FetchLimits limits;
    limits.connectTimeoutMs = 5000;
    limits.idleTimeoutMs = 5000;
    limits.headersOnly = true;
    platform::FetchResult result;
    RunResponsively([&] { result = platform::fetchPage(url, limits, cancel); });
    probe.asked = result.ok && !cancel;
    probe.media = probe.asked && result.media;
    probe.contentType = result.contentType.empty() && probe.media ? "icy" : result.contentType;
    return probe;
}

} // namespace ferlio
