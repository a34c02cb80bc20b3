#include "platform/media/playlist_expander.h"

#include "platform/text/ascii_text.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <algorithm>

namespace platform {
namespace {

std::string decodeXmlEntities(std::string text)
{
    const std::pair<const char *, const char *> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto &[from, to] : entities) {
        std::string::size_type at = 0;
        while ((at = text.find(from, at)) != std::string::npos) {
            text.replace(at, std::string(from).size(), to);
            at += std::string(to).size();
        }
    }
    return text;
}

std::string resolve(const std::string &location, const std::string &base)
{
    QUrl url(QString::fromStdString(location));
    bool localBase = base.find("://") == std::string::npos || base.rfind("file://", 0) == 0;
    if (!url.isRelative() || location.empty() || (location[0] == '/' && localBase))
        return location;
    QUrl baseUrl = QUrl::fromUserInput(QString::fromStdString(base));
    return baseUrl.resolved(url).toString().toStdString();
}

bool looksLikeXml(const std::string &text)
{
    auto start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return start != std::string::npos && text[start] == '<';
}

} // namespace

bool isExpandablePlaylist(const std::string &location)
{
    std::string path = platform::lowerAscii(location.substr(0, location.find_first_of("?#")));
    for (const char *ext : {".asx", ".wax", ".wvx", ".ram"}) {
        std::string e(ext);
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> expandPlaylist(const std::string &text, const std::string &playlistLocation)
{
    std::vector<std::string> locations;
    if (looksLikeXml(text)) {
        // <ref href="..."> inside <entry>, and <entryref href="..."> as a nested playlist.
        static const QRegularExpression ref(
            R"re(<\s*(?:ref|entryref)\b[^>]*\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'))re",
            QRegularExpression::CaseInsensitiveOption);
        auto it = ref.globalMatch(QString::fromStdString(text));
        while (it.hasNext()) {
            auto match = it.next();
            QString href = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            std::string location = decodeXmlEntities(href.trimmed().toStdString());
            if (!location.empty())
                locations.push_back(resolve(location, playlistLocation));
        }
        return locations;
    }
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        auto first = line.find_first_not_of(" \t\r");
        auto last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        line = line.substr(first, last - first + 1);
        if (line[0] == '#' || line == "--stop--")
            continue;
        locations.push_back(resolve(line, playlistLocation));
    }
    return locations;
}

} // namespace platform
