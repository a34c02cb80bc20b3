/*
 * Reads the map text once, line by line, with the last heading seen deciding how a numbered row is
 * understood. Segment rows, public names and line blocks fill separate tables, which are sorted by
 * offset afterwards, except for the segments, whose map order carries meaning. A final pass turns
 * the possibly overlapping segments into disjoint pieces for SegmentAt. Detailed segments must
 * come before the line blocks in the text, because line offsets are checked against the highest
 * segment end seen so far.
 */
#include "crashreport/debuginfo/map_scanner.h"

#include <algorithm>
#include <set>

namespace crashtrap {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Returns an empty token only at the end of the text. Line ends count as blanks, so a caller that
// passes the whole text reads on across lines, as parseLineBlock does.
std::string_view nextToken(std::string_view text, size_t &at)
{
    at = std::min(at, text.size()); // the last line may lack its line end
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const size_t start = at;
    while (at < text.size() && !isBlank(text[at]))
        ++at;
    return text.substr(start, at - start);
}

// A hexadecimal number with an optional trailing "H"; false when it holds anything else.
bool parseHex(std::string_view token, uint32_t &value)
{
    if (!token.empty() && (token.back() == 'H' || token.back() == 'h'))
        token.remove_suffix(1);
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
    if (token.empty() || token.size() > 8)
        return false;
    value = 0;
    for (char c : token) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

// "segment:offset", both hexadecimal.
bool parseAddress(std::string_view token, uint32_t &segment, uint32_t &offset)
{
    const size_t colon = token.find(':');
    return colon != std::string_view::npos && parseHex(token.substr(0, colon), segment) &&
           parseHex(token.substr(colon + 1), offset);
}

bool parseDecimal(std::string_view token, int &value)
{
    // Nine digits stay below the int limit: 999999999 is less than 2147483647.
    if (token.empty() || token.size() > 9)
        return false;
    value = 0;
    for (char c : token) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// A name runs to a blank or "("; a name that starts with "(" is the text inside the brackets.
std::string_view readName(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    text.remove_prefix(at);
    if (!text.empty() && text[0] == '(') {
        const size_t close = text.find(')');
        // Without a closing bracket the rest of the text is taken. For "(abc)" close is 4, which
        // gives the 3 characters "abc".
        return text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1);
    }
    size_t end = 0;
    while (end < text.size() && !isBlank(text[end]) && text[end] != '(')
        ++end;
    return text.substr(0, end);
}

// Whether the line holds the four words in increasing positions.
bool hasWords(std::string_view line, const char *const (&words)[4])
{
    size_t at = 0;
    for (const char *word : words) {
        const size_t found = line.find(word, at);
        if (found == std::string_view::npos)
            return false;
        at = found + std::char_traits<char>::length(word);
    }
    return true;
}

// The value after "<letter>=" among the line's tokens.
std::string_view valueAfter(std::string_view line, char letter)
{
    size_t at = 0;
    for (std::string_view token; !(token = nextToken(line, at)).empty();)
        if (token.size() >= 2 && token[0] == letter && token[1] == '=')
            return readName(line.substr(at - token.size() + 2));
    return {};
}

} // namespace

TCTMapScanner::TCTMapScanner(std::string text) : text_(std::move(text))
{
    // text_ must be in place before this and stay unchanged afterwards, since the names in the
    // tables are views into it.
    parse();
}

void TCTMapScanner::parse()
{
    static const char *const kSegmentWords[4] = {"Start", "Length", "Name", "Class"};
    static const char *const kDetailedWords[4] = {"Detailed", "map", "of", "segments"};
    static const char *const kByNameWords[4] = {"Address", "Publics", "by", "Name"};
    static const char *const kByValueWords[4] = {"Address", "Publics", "by", "Value"};
    const std::string_view text = text_;
    Section section = Section::None;
    size_t at = 0;
    while (at < text.size()) {
        const size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, lineEnd - at);
        const size_t next = lineEnd + 1;
        size_t first = 0;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t'))
            ++first;
        if (line.substr(first).rfind("Line numbers for", 0) == 0) {
            section = Section::None;
            at = next;
            // 16 is the length of "Line numbers for". The block reader moves `at` past the pairs
            // it takes, so the main loop goes on behind them.
            parseLineBlock(line.substr(first + 16), at);
            continue;
        }
        // Each heading replaces the section before it. Rows under the by-name heading are ignored;
        // only the by-value list fills procNames_, so a symbol listed in both is not stored twice.
        if (hasWords(line, kDetailedWords))
            section = Section::Detailed;
        else if (hasWords(line, kSegmentWords))
            section = Section::Segments;
        else if (hasWords(line, kByNameWords))
            section = Section::PublicsByName;
        else if (hasWords(line, kByValueWords))
            section = Section::PublicsByValue;
        else if (first < line.size() && isDigit(line[first])) {
            size_t pos = first;
            uint32_t segment = 0, offset = 0, length = 0;
            const bool address = parseAddress(nextToken(line, pos), segment, offset);
            // Only segment 1 is kept, and a length that would carry the end past 32 bits is
            // refused. A row "0001:00001000 00000200 M=Unit1" gives the range 1000 to 1200
            // (hexadecimal), with the end outside.
            if (address && section == Section::Detailed && parseHex(nextToken(line, pos), length) &&
                segment == 1 && length <= UINT32_MAX - offset) {
                segments_.push_back({offset, offset + length, valueAfter(line, 'M')});
                topValidAddress_ = std::max(topValidAddress_, offset + length);
            } else if (address && section == Section::PublicsByValue && segment == 1) {
                procNames_.push_back({offset, readName(line.substr(pos))});
            }
        }
        at = next;
    }
    auto byOffset = [](const auto &a, const auto &b) { return a.offset < b.offset; };
    // Search needs ascending offsets. A stable sort keeps map order among equal offsets, and
    // Search then picks the last of them.
    std::stable_sort(procNames_.begin(), procNames_.end(), byOffset);
    std::stable_sort(lineNumbers_.begin(), lineNumbers_.end(), byOffset);
    std::stable_sort(sourceNames_.begin(), sourceNames_.end(), byOffset);
    procNames_.shrink_to_fit();
    lineNumbers_.shrink_to_fit();
    sourceNames_.shrink_to_fit();
    segments_.shrink_to_fit();
    indexSegments();
}

// Sweeps over all starts and ends in ascending order, keeping the set of segments open at each
// point; the highest index, the last in map order, wins. Segment 0 from 0 to 100 and segment 1
// from 40 to 60 give the pieces 0-40 for 0, 40-60 for 1 and 60-100 for 0.
void TCTMapScanner::indexSegments()
{
    std::vector<std::pair<uint32_t, size_t>> bounds; // offset, segment index (starts and ends)
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].start < segments_[i].end) {
            bounds.push_back({segments_[i].start, i});
            bounds.push_back({segments_[i].end, i});
        }
    }
    std::sort(bounds.begin(), bounds.end());
    std::set<size_t> active;
    for (size_t b = 0; b < bounds.size();) {
        const uint32_t at = bounds[b].first;
        // All bounds at one offset are handled before a piece is made, so a segment that ends
        // where the next begins leaves no empty piece.
        for (; b < bounds.size() && bounds[b].first == at; ++b) {
            const size_t i = bounds[b].second;
            if (segments_[i].start == at)
                active.insert(i);
            if (segments_[i].end == at)
                active.erase(i);
        }
        if (!active.empty() && b < bounds.size())
            pieces_.push_back({at, bounds[b].first, *active.rbegin()});
    }
}

const TCTMapScanner::Segment *TCTMapScanner::SegmentAt(uint32_t offset) const
{
    // Search finds the last piece starting at or below the offset; the test of its end rejects
    // gaps between pieces.
    const int i = Search(pieces_, offset);
    return i >= 0 && offset < pieces_[i].end ? &segments_[pieces_[i].segment] : nullptr;
}

// "Line numbers for unit(source) ..." then pairs of a decimal line and an address.
void TCTMapScanner::parseLineBlock(std::string_view header, size_t &at)
{
    const size_t open = header.find('(');
    std::string_view source;
    if (open != std::string_view::npos) {
        const size_t close = header.find(')', open);
        source = header.substr(open + 1,
                               close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        // A header without ")" runs to the line end, which in a CRLF text includes the carriage
        // return.
        if (!source.empty() && source.back() == '\r')
            source.remove_suffix(1);
    }
    const std::string_view text = text_;
    bool haveValid = false;
    uint32_t lastSegment = 0, lastOffset = 0;
    while (true) {
        // `at` moves on only once a pair is taken. A token that does not start with a digit, such
        // as the next heading, is thus left for parse() to read.
        size_t pos = at;
        const std::string_view lineToken = nextToken(text, pos);
        if (lineToken.empty() || !isDigit(lineToken[0]))
            return;
        const std::string_view addressToken = nextToken(text, pos);
        at = pos;
        int line = 0;
        uint32_t segment = 0, offset = 0;
        if (!parseDecimal(lineToken, line) || !parseAddress(addressToken, segment, offset)) {
            ++lineNumberErrors_;
            continue;
        }
        // The first accepted pair needs only segment 1; later ones must rise and stay within the
        // highest segment end. Of the offsets 10, 20, 18, 30 the 18 is counted as an error, and 30
        // is still accepted because lastOffset stayed 20.
        if (!haveValid ? segment != 1
                       : (offset == 0 || offset > topValidAddress_ || segment != lastSegment ||
                          offset <= lastOffset)) {
            ++lineNumberErrors_;
            continue;
        }
        // Recorded once per block, at its first accepted offset, so a block without usable pairs
        // adds no source name.
        if (!haveValid && !source.empty())
            sourceNames_.push_back({offset, source});
        haveValid = true;
        lastSegment = segment;
        lastOffset = offset;
        lineNumbers_.push_back({offset, line});
    }
}

} // namespace crashtrap
