#include "tools/channel-data/channel_source.h"

#include "channels/location_list.h"

#include <QFile>
#include <set>
#include <sstream>

namespace ferlio {

namespace {

constexpr int kFieldCount = 15;
constexpr int kLastSystemId = 100000;

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

bool hasControl(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Decimal digits only, 1 to 100000; -1 otherwise.
int parseId(const std::string &text)
{
    if (text.empty() || text.size() > 6)
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kLastSystemId ? value : -1;
}

} // namespace

int SourceChannel::id() const
{
    return parseId(fields[0]);
}

bool IsShippableLocation(const std::string &location)
{
    const size_t colon = location.find("://");
    if (colon == std::string::npos || colon == 0 || colon + 3 >= location.size())
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = location[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return !hasControl(location) && location.find(' ') == std::string::npos;
}

bool ParseChannelSource(const std::string &fileName, const std::string &text, ChannelSource &result,
                        std::string &error)
{
    result = {};
    std::set<int> ids;
    bool groupsSeen = false;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string &reason) {
        error = fileName + ":" + std::to_string(number) + ": " + reason;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> parts = splitTabs(line);
        if (parts[0] == "@groups") {
            if (parts.size() != 7)
                return fail("@groups takes six captions, found " + std::to_string(parts.size() - 1));
            for (int i = 0; i < 6; ++i) {
                if (parts[i + 1].empty() || hasControl(parts[i + 1]) ||
                    parts[i + 1].find('=') != std::string::npos)
                    return fail("group caption " + std::to_string(i + 1) +
                                " is empty or holds '=' or a control character");
                result.groupCaptions[i] = parts[i + 1];
            }
            groupsSeen = true;
            continue;
        }
        if (parts.size() != kFieldCount + 1)
            return fail("expected 16 TAB-separated fields (15 channel fields and the source page), found " +
                        std::to_string(parts.size()));
        SourceChannel channel;
        channel.line = number;
        for (int i = 0; i < kFieldCount; ++i)
            channel.fields[i] = parts[i];
        channel.source = parts[kFieldCount];
        const int id = channel.id();
        if (id < 0)
            return fail("id \"" + parts[0] + "\" is not a number from 1 to 100000");
        if (!ids.insert(id).second)
            return fail("duplicate id " + parts[0]);
        for (const std::string &field : channel.fields)
            if (hasControl(field))
                return fail("a field holds a control character");
        // The tree is classified by these; an empty one would show as "Unknown".
        for (int i : {1, 2, 3, 6})
            if (channel.fields[i].empty())
                return fail("the name, genre, country and language must not be empty");
        std::vector<std::string> list;
        SplitList(channel.fields[14], list);
        if (list.empty())
            return fail("no stream location");
        for (const std::string &location : list)
            if (!IsShippableLocation(location))
                return fail("location \"" + location +
                            "\" has no scheme, is empty or holds a control character or blank");
        std::vector<std::string> sources;
        SplitList(channel.source, sources);
        if (sources.empty())
            return fail("no source page");
        for (const std::string &page : sources)
            if (!IsShippableLocation(page) || page.rfind("http", 0) != 0)
                return fail("the source page \"" + page + "\" is not an http(s) location");
        result.channels.push_back(std::move(channel));
    }
    if (!groupsSeen)
        return fail("no @groups line");
    if (result.channels.empty())
        return fail("no channel");
    return true;
}

bool ReadChannelSource(const std::string &fileName, ChannelSource &result, std::string &error)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        error = fileName + ":0: cannot be read";
        return false;
    }
    return ParseChannelSource(fileName, file.readAll().toStdString(), result, error);
}

} // namespace ferlio
