#pragma once

// The plain source list of one language's shipped channels, read and checked before anything is
// built. One channel per line: the 15 channel fields in record order (ID, RadioName, Genre,
// Country, State, City, Language, Format, Validity, Speed, Frequency, Proxy, Homepage, Schedule,
// StreamURL), then the page or pages (joined by "||") that publish its locations, all joined by TAB. Blank
// lines and lines starting with '#' are skipped. One line "@groups" followed by six TAB-separated captions
// names the tree's groups: by genre, by country, by language, favourites, recently played, number buttons.

#include <array>
#include <string>
#include <vector>

namespace ferlio {

struct SourceChannel {
    int line = 0;
    std::array<std::string, 15> fields;
    std::string source;
    int id() const;
};

struct ChannelSource {
    std::array<std::string, 6> groupCaptions;
    std::vector<SourceChannel> channels;
};

// Reads and checks the list; on the first fault returns false with "<file>:<line>: <reason>".
bool ReadChannelSource(const std::string &fileName, ChannelSource &result, std::string &error);
// The same over a text already read (fileName only names it in errors).
bool ParseChannelSource(const std::string &fileName, const std::string &text, ChannelSource &result,
                        std::string &error);

// Whether a location may be shipped: a scheme ("name://"), something after it, no control
// character and no blank.
bool IsShippableLocation(const std::string &location);

} // namespace ferlio
