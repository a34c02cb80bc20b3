/*
 * Packs the tables of a scanned map into one binary string: a header, four lists of numbers, then
 * the names they refer to. JdbgFromMap first gathers rows for units, sources, symbols and lines,
 * and NamesArea hands out a reference for each name on the way. The lists are then written as
 * differences between rows, with their positions filled into the header as they are appended. The
 * names follow last, and the checksum comes after everything else is in place, because it covers
 * the whole string.
 */
#include "tools/mapgen/jdbg_from_map.h"

#include "crashreport/debuginfo/bin_debug_scanner.h"

#include <set>
#include <unordered_map>
#include <vector>

namespace mapgen {
namespace {

using crashtrap::TCTBinDebugScanner;
using crashtrap::TCTMapScanner;

// Writes seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC
// 02. Zero still takes one byte, which is why the test stands at the end of the loop.
void putValue(std::string &out, uint32_t value)
{
    do {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        out += static_cast<char>(value ? low | 0x80 : low);
    } while (value);
}

// Overwrites four bytes that must already exist, lowest byte first whatever the machine's own
// order.
void setDword(std::string &out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t dword(const std::string &data, size_t at)
{
    uint32_t value = 0;
    // The step through uint8_t keeps a byte of 0x80 or more from spreading its sign over the
    // higher bits.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
    return value;
}

// Gives codes 1 to 63; 0 stays free to end a name, and -1 marks a character that has no code.
int packedCode(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0' + 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 11;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 37;
    return c == '_' ? 63 : -1;
}

// The names area: each distinct name once, packed in six bits a character where it can be, else as
// a string in the XOR form.
class NamesArea {
public:
    uint32_t Add(std::string_view name)
    {
        auto [it, added] = references_.try_emplace(std::string(name), 0);
        if (added) {
            // The reference is the offset plus one, so 0 can mean "no name". The first name gets
            // 1; if it takes three bytes, the next gets 4.
            it->second = static_cast<uint32_t>(area_.size()) + 1;
            if (!addPacked(name))
                addXored(name);
        }
        return it->second;
    }
    const std::string &area() const { return area_; }

private:
    // Returns false before it has written a byte, so Add can fall back to the other form at the
    // same offset.
    bool addPacked(std::string_view name)
    {
        if (name.size() > 255)
            return false;
        std::vector<uint32_t> codes;
        for (char c : name) {
            const int code = packedCode(c);
            if (code < 0)
                return false;
            codes.push_back(static_cast<uint32_t>(code));
        }
        // The closing zero goes in before the padding, so even a name of four characters gets one:
        // five codes grow to eight and take six bytes.
        codes.push_back(0);
        while (codes.size() % 4)
            codes.push_back(0);
        // A first byte of 1 or 2 would read as another form.
        const uint32_t first = (codes[0] | codes[1] << 6) & 0xFF;
        // "0" has code 1 and would give a first byte of 1, so that name goes to the XOR form.
        if (first == 1 || first == 2)
            return false;
        for (size_t i = 0; i < codes.size(); i += 4) {
            // Four codes of six bits fill three bytes: "AB" is 11, 12, 0, 0, which makes 0x30B and
            // the bytes 0B 03 00.
            const uint32_t bits = codes[i] | codes[i + 1] << 6 | codes[i + 2] << 12 | codes[i + 3] << 18;
            for (int b = 0; b < 3; ++b)
                area_ += static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
        return true;
    }
    void addXored(std::string_view name)
    {
        area_ += '\x01';
        // A byte of 0xAA would turn into zero and end the name early, so it is stored unchanged.
        for (char c : name)
            area_ += static_cast<char>(static_cast<uint8_t>(c) == 0xAA ? c : c ^ 0xAA);
        area_ += '\0';
    }

    std::unordered_map<std::string, uint32_t> references_;
    std::string area_;
};

struct Row {
    uint32_t address, value, second;
};

// Differences are taken in unsigned 32-bit arithmetic, so a value may also fall: from 9 to 5 is
// written as 0xFFFFFFFC, and adding it wraps back to 5. The end mark stands where the next address
// difference would.
void putList(std::string &out, const std::vector<Row> &rows, bool withSecond)
{
    Row last {0, 0, 0};
    for (const Row &row : rows) {
        putValue(out, row.address - last.address);
        putValue(out, row.value - last.value);
        if (withSecond)
            putValue(out, row.second - last.second);
        last = row;
    }
    putValue(out, TCTBinDebugScanner::kEndOfList);
}

} // namespace

std::string JdbgFromMap(const TCTMapScanner &map)
{
    NamesArea names;
    // Units change only where a segment starts or ends; a segment that starts there begins a unit of its
    // own, so that lookups stop at its start as the map reader's do.
    std::set<uint32_t> bounds;
    for (const auto &segment : map.segments()) {
        bounds.insert(segment.start);
        bounds.insert(segment.end);
    }
    std::vector<Row> units;
    for (uint32_t at : bounds) {
        const TCTMapScanner::Segment *segment = map.SegmentAt(at);
        const uint32_t name = segment ? names.Add(segment->moduleName) : 0;
        const bool starts = segment && segment->start == at;
        // Adjoining pieces with one name become one unit unless a segment starts here. With
        // segments 0 to 0x100 and 0x100 to 0x200, the rows are at 0, 0x100 and 0x200, the last
        // without a name.
        if (!units.empty() && units.back().value == name && !starts)
            continue;
        units.push_back({at, name, 0});
    }
    std::vector<Row> sources;
    for (const auto &source : map.sourceNames())
        sources.push_back({source.offset, names.Add(source.name), 0});
    std::vector<Row> symbols;
    for (const auto &proc : map.procNames())
        symbols.push_back({proc.offset, names.Add(proc.name), 0});
    std::vector<Row> lines;
    for (const auto &line : map.lineNumbers()) {
        const bool sameUnit =
            !lines.empty() && bounds.lower_bound(lines.back().address + 1) == bounds.upper_bound(line.offset);
        if (sameUnit && lines.back().value == static_cast<uint32_t>(line.line))
            continue;
        lines.push_back({line.offset, static_cast<uint32_t>(line.line), 0});
    }

    std::string data = "JDBG";
    data += '\x01';
    data.append(TCTBinDebugScanner::kHeaderSize - data.size(), '\0');
    const std::vector<Row> *lists[] = {&units, &sources, &symbols, &lines};
    for (size_t list = 0; list < 4; ++list) {
        // The position is taken before the list is appended. The four go to bytes 5, 9, 13 and 17,
        // and the names area's to 21.
        setDword(data, 5 + 4 * list, static_cast<uint32_t>(data.size()));
        putList(data, *lists[list], lists[list] == &symbols);
    }
    setDword(data, 21, static_cast<uint32_t>(data.size()));
    data += names.area();
    // The sum below reads whole words, so the length must be a multiple of four. The byte at 33 is
    // set before the sum too, as a later change would not be counted.
    data.append((4 - data.size() % 4) % 4, '\0');
    data[33] = 1;
    uint32_t sum = 0;
    for (size_t at = 0; at < data.size(); at += 4)
        sum += dword(data, at);
    // The stored checksum straddles two words: it adds itself rotated left by 8 bits to their sum.
    setDword(data, 29, sum);
    return data;
}

} // namespace mapgen
