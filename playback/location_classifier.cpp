#include "playback/location_classifier.h"

#include "platform/text/ascii_text.h"
#include "update/download/downloader.h"
#include "update/download/http_downloader.h"

#include <string_view>

namespace ferlio {
namespace {

constexpr std::string_view kWindowsMediaExts = ".asf.wm.wma.wmv.wmd.avi.wav.snd.au.aif.aifc.aiff.mp3.asx.wax."
                                               "m3u.wpl.wvx.wmx.mpeg.mpg.m1v.mp2.mpa.mpe.ifo."
                                               "vob.dvr-ms.mid.rmi.midi.tta.wmz.cda.mpv2.mp2v.";
constexpr std::string_view kRealPlayerExts = ".ra.rax.rm.rmvb.mp3.rmx.rmj.rms.wav.au.aiff.acp.m4a.m4p.rv.ram."
                                             "rmm.rvx.rp.rtx.rt.mp2.mpa.mp1.mpga.mpg.mpeg."
                                             "smi.smil.m3u.pls.xpl.rmp.avi.aif.sdp.rv.rm33j.rjs.";

bool isDelimiter(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '"' || c == '\'';
}

// Blanks and control characters off both ends, then ASCII lower case (multi-byte UTF-8 stays).
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// From the last full stop to the end, unless a backslash or colon follows it; else empty.
std::string extensionOf(const std::string &text)
{
    const std::size_t last = text.find_last_of(".\\:");
    if (last == std::string::npos || text[last] != '.')
        return {};
    return text.substr(last);
}

// A web page is far smaller. A tagged location that serves a live stream would otherwise be read
// forever, into ever more memory, while the caller waits.
constexpr std::size_t kMaxPageBytes = 4u << 20;

// The page text, or "" when the download failed or the page is too large.
std::string downloadPage(const std::string &url)
{
    std::string page;
    if (TDownloader::IsFtpURL(url)) {
        DownloadURLText(url, page);
        return page;
    }
    THttpDownloader http;
    const auto result = http.DownLoad(url, [&page](const char *data, std::size_t size) {
        if (page.size() + size > kMaxPageBytes)
            return false;
        page.append(data, size);
        return true;
    });
    if (result != 1)
        page.clear();
    return page;
}

// Cuts a "cf=" tag off url and, when the page it names holds a token with the key, puts that
// token (and the tag's query suffix) in its place.
void resolvePageLocation(std::string &url)
{
    std::size_t tag = url.find("&cf=");
    if (tag == std::string::npos)
        tag = url.find("?cf=");
    if (tag == std::string::npos)
        return;
    const std::string spec = url.substr(tag + 4);
    url.erase(tag);
    const std::size_t query = spec.find('?');
    const std::string key = spec.substr(0, query);
    const std::string suffix = query == std::string::npos ? std::string() : spec.substr(query);

    const std::string page = downloadPage(url);
    if (page.empty())
        return;
    const std::string token = ExtractTokenWith(page, key);
    if (token.find(':') != std::string::npos)
        url = token + suffix;
}

} // namespace

std::string ExtractTokenWith(const std::string &text, const std::string &key)
{
    if (key.empty())
        return {};
    const std::size_t found = text.find(key);
    if (found == std::string::npos)
        return {};
    std::size_t start = found;
    while (start > 0 && !isDelimiter(text[start - 1]))
        --start;
    std::size_t end = found + key.size();
    while (end < text.size() && !isDelimiter(text[end]))
        ++end;
    return text.substr(start, end - start);
}

char ClassifyStreamUrl(std::string &url)
{
    resolvePageLocation(url);

    const std::string t = platform::lowerAscii(platform::trimControls(url));
    if (startsWith(t, "rtsp:") || startsWith(t, "pnm:"))
        return '1';
    if (startsWith(t, "mms:") || startsWith(t, "mmst:"))
        return '2';
    if (startsWith(t, "rtmp:") || t.find(".flv") != std::string::npos ||
        t.find(".f4m") != std::string::npos || t.find(".m3u8") != std::string::npos)
        return '3';
    const std::string ext = extensionOf(t) + ".";
    if (ext == ".")
        return '0';
    if (kWindowsMediaExts.find(ext) != std::string_view::npos)
        return '2';
    if (kRealPlayerExts.find(ext) != std::string_view::npos)
        return '1';
    return '0';
}

} // namespace ferlio
