/*
 * Parses a TD32 data block into tables of modules, source files, symbols and names, then answers
 * offset queries from them. The parser finds the block through a trailer at the end of the file,
 * follows a chain of directories and sends each entry to the reader for its subsection type.
 * Positions in the data are relative to base_, the block's start, and a structural error empties
 * the tables. Records refer to names by index; this is resolved only in the scanner's queries, so
 * the order of the subsections does not matter.
 */
#include "crashreport/debuginfo/td32_info.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace crashtrap {
namespace {

constexpr uint16_t kModule = 0x120;
constexpr uint16_t kAlignSymbols = 0x125;
constexpr uint16_t kSourceModule = 0x127;
constexpr uint16_t kNames = 0x130;
// Bounds the directory chain, and with it the linear search through the offsets already visited.
constexpr int kMaxDirectories = 4096;

// Reads four bytes without a check, so the caller must have made sure they exist.
bool isSignature(const char *p)
{
    return std::memcmp(p, "FB09", 4) == 0 || std::memcmp(p, "FB0A", 4) == 0;
}

} // namespace

// The line is that of the failed check in this source, not one from the debug data.
ECtDebugAssertion::ECtDebugAssertion(int line)
    : std::runtime_error("Assertion failed (CtDebug, line " + std::to_string(line) + ")")
{
}

TCTTD32InfoParser::TCTTD32InfoParser(std::string data) : data_(std::move(data))
{
    valid_ = parse();
    // A failure can come after some subsections were stored; clearing keeps partial tables from
    // being queried.
    if (!valid_) {
        modules_.clear();
        sourceModules_.clear();
        symbols_.clear();
        names_.clear();
    }
}

// The last 8 bytes hold a signature and a little-endian distance from the block's start to the end
// of the data. With 1000 bytes and a distance of 600, a second signature must stand at 400. The
// limits on the distance keep that position inside the data.
bool TCTTD32InfoParser::IsTD32Signature(const std::string &data)
{
    if (data.size() < 16 || !isSignature(data.data() + data.size() - 8))
        return false;
    uint32_t distance = 0;
    for (int i = 0; i < 4; ++i)
        distance |= static_cast<uint32_t>(static_cast<uint8_t>(data[data.size() - 4 + i])) << (8 * i);
    return distance >= 16 && distance <= data.size() && isSignature(data.data() + data.size() - distance);
}

// Reads little-endian at a position relative to base_. Past the block it gives 0 instead of
// failing, so callers that must tell the two apart check the range first.
uint16_t TCTTD32InfoParser::word(uint64_t at) const
{
    if (at + 2 > size_)
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(data_.data() + base_ + at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t TCTTD32InfoParser::dword(uint64_t at) const
{
    if (at + 4 > size_)
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(data_.data() + base_ + at);
    // The top byte is widened before the shift, since shifting it as an int could reach the sign
    // bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Indexes count from 1, and 0 means no name. An index beyond the table throws, which
// TCTDebugInfoTD32::Lookup turns into a failed lookup.
const std::string &TCTTD32InfoParser::Names(uint32_t index) const
{
    if (index == 0)
        return noName_;
    if (index > names_.size())
        throw ECtDebugAssertion(__LINE__);
    return names_[index - 1];
}

bool TCTTD32InfoParser::parse()
{
    if (!IsTD32Signature(data_))
        return false;
    uint32_t distance = 0;
    for (int i = 0; i < 4; ++i)
        distance |= static_cast<uint32_t>(static_cast<uint8_t>(data_[data_.size() - 4 + i])) << (8 * i);
    // Both must be set before the first dword() call, which measures against size_ and adds base_.
    base_ = data_.size() - distance;
    size_ = distance;
    std::vector<uint32_t> seen;
    if (!parseDirectory(dword(4), seen))
        return false;
    // LineNumberFromAddr does a binary search on these lines and so depends on this order.
    for (auto &source : sourceModules_)
        std::stable_sort(source.lines.begin(), source.lines.end(),
                         [](const TCTLineInfo &a, const TCTLineInfo &b) { return a.offset < b.offset; });
    return true;
}

// Each directory has a 16-byte header, then entries of 12 bytes, and names the next directory; 0
// ends the chain. Offsets already visited are refused, as a chain that leads back to itself would
// not end.
bool TCTTD32InfoParser::parseDirectory(uint32_t offset, std::vector<uint32_t> &seen)
{
    while (offset != 0) {
        if (static_cast<int>(seen.size()) >= kMaxDirectories ||
            std::find(seen.begin(), seen.end(), offset) != seen.end() || !fits(offset, 16, size_))
            return false;
        seen.push_back(offset);
        const uint16_t entrySize = word(offset + 2);
        const uint32_t count = dword(offset + 4);
        if (entrySize != 12 || !fits(offset + 16, static_cast<uint64_t>(count) * 12, size_))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = offset + 16 + static_cast<uint64_t>(i) * 12;
            // An entry holds its type at 0, the subsection's offset at 4 and its size at 8. One
            // bad subsection fails the whole parse.
            const uint32_t at = dword(entry + 4), size = dword(entry + 8);
            if (!fits(at, size, size_) || !parseSubsection(word(entry), at, size))
                return false;
        }
        offset = dword(offset + 8);
    }
    return true;
}

bool TCTTD32InfoParser::parseSubsection(uint16_t type, uint32_t offset, uint32_t size)
{
    switch (type) {
    case kModule:
        return parseModule(offset, size);
    case kAlignSymbols:
        return parseSymbols(offset, size);
    case kSourceModule:
        return parseSourceModule(offset, size);
    case kNames:
        return parseNames(offset, size);
    default:
        // Other subsection types are passed over, so their presence does not make the data
        // invalid.
        return true;
    }
}

bool TCTTD32InfoParser::parseModule(uint32_t offset, uint32_t size)
{
    const uint64_t end = static_cast<uint64_t>(offset) + size;
    if (size < 28)
        return false;
    TCTModuleInfo module;
    const uint16_t segments = word(offset + 4);
    module.nameIndex = dword(offset + 8);
    // A fixed part of 28 bytes is followed by 12 bytes per segment, so two segments need 52 bytes.
    if (!fits(offset + 28, segments * 12ull, end))
        return false;
    for (uint16_t i = 0; i < segments; ++i) {
        const uint64_t at = offset + 28 + i * 12ull;
        const uint32_t start = dword(at + 4), length = dword(at + 8);
        // The end is exclusive. It is held at the 32-bit maximum when the sum would wrap, as a
        // wrapped end would lie below the start.
        module.segments.push_back({start, length > UINT32_MAX - start ? UINT32_MAX : start + length});
    }
    modules_.push_back(std::move(module));
    return true;
}

// A table of file offsets leads to file records, and these lead to blocks of line pairs. Offsets
// at both levels count from the start of the subsection, not from the record that holds them.
bool TCTTD32InfoParser::parseSourceModule(uint32_t offset, uint32_t size)
{
    const uint64_t end = static_cast<uint64_t>(offset) + size;
    if (size < 4)
        return false;
    const uint16_t files = word(offset);
    const uint16_t ranges = word(offset + 2);
    // The 10 bytes per range are counted for the size check but not read; the ranges used come
    // from the file records.
    if (!fits(offset + 4, files * 4ull + ranges * 10ull, end))
        return false;
    for (uint16_t f = 0; f < files; ++f) {
        const uint64_t file = offset + static_cast<uint64_t>(dword(offset + 4 + f * 4ull));
        if (!fits(file, 8, end))
            return false;
        const uint16_t blocks = word(file);
        TCTSourceModuleInfo source;
        source.nameIndex = dword(file + 4);
        if (!fits(file + 8, blocks * 12ull, end))
            return false;
        for (uint16_t b = 0; b < blocks; ++b) {
            // The block offsets, 4 bytes each, come before the ranges of 8 bytes. With 3 blocks
            // the first range is at file + 20.
            const uint64_t range = file + 8 + blocks * 4ull + b * 8ull;
            const uint32_t last = dword(range + 4);
            // The data stores the last address inside the range; adding 1 makes the end exclusive
            // like the modules' ranges. The maximum is kept, because adding 1 would wrap it to 0.
            source.segments.push_back({dword(range), last == UINT32_MAX ? last : last + 1});
            const uint64_t block = offset + static_cast<uint64_t>(dword(file + 8 + b * 4ull));
            if (!fits(block, 4, end))
                return false;
            const uint16_t pairs = word(block + 2);
            if (!fits(block + 4, pairs * 6ull, end))
                return false;
            // A block lists all its offsets first and then all its line numbers. With 3 pairs,
            // pair 1 has its offset at block + 8 and its line at block + 18.
            for (uint16_t p = 0; p < pairs; ++p)
                source.lines.push_back(
                    {word(block + 4 + pairs * 4ull + p * 2ull), dword(block + 4 + p * 4ull)});
        }
        sourceModules_.push_back(std::move(source));
    }
    return true;
}

// Walks records that start behind the subsection's first 4 bytes. A record's length leaves out its
// own 2 bytes but includes the 2 of the type: length 18 means a body of 16 bytes and the next
// record 20 bytes on.
bool TCTTD32InfoParser::parseSymbols(uint32_t offset, uint32_t size)
{
    const uint64_t end = static_cast<uint64_t>(offset) + size;
    for (uint64_t at = offset + 4ull; at + 4 <= end;) {
        const uint16_t length = word(at);
        const uint16_t type = word(at + 2);
        if (length < 2 || !fits(at + 2, length, end))
            return false; // a zero or overlong record would loop or run past the subsection
        const uint64_t body = at + 4;
        const uint64_t bodySize = length - 2u;
        // A body too short for its type is skipped without failing the parse, since the record's
        // length still leads to the next one.
        auto has = [&](uint64_t bytes) { return bodySize >= bytes; };
        std::unique_ptr<TCTSymbolInfo> symbol;
        switch (type) {
        case 3:
            if (has(8)) {
                auto s = std::make_unique<TCTConstantSymbolInfo>(type);
                s->typeIndex = dword(body);
                s->nameIndex = dword(body + 4);
                // The value may be absent; 8 bytes are enough for the type and name indexes.
                s->value = has(12) ? dword(body + 8) : 0;
                symbol = std::move(s);
            }
            break;
        case 4:
            if (has(10)) {
                auto s = std::make_unique<TCTUdtSymbolInfo>(type);
                s->typeIndex = dword(body);
                s->properties = word(body + 4);
                s->nameIndex = dword(body + 6);
                symbol = std::move(s);
            }
            break;
        case 9:
            if (has(8)) {
                auto s = std::make_unique<TCTObjNameSymbolInfo>(type);
                s->signature = dword(body);
                s->nameIndex = dword(body + 4);
                symbol = std::move(s);
            }
            break;
        case 0x201:
        case 0x202:
        case 0x203:
            // These three types share one layout and differ only in the class created.
            if (has(16)) {
                std::unique_ptr<TCTDataSymbolInfo> s;
                if (type == 0x201)
                    s = std::make_unique<TCTLDataSymbolInfo>(type);
                else if (type == 0x202)
                    s = std::make_unique<TCTGDataSymbolInfo>(type);
                else
                    s = std::make_unique<TCTPublicSymbolInfo>(type);
                s->offset = dword(body);
                s->typeIndex = dword(body + 8);
                s->nameIndex = dword(body + 12);
                symbol = std::move(s);
            }
            break;
        case 0x204:
        case 0x205:
            // The name index at 36 is the last field read, so the body needs 40 bytes.
            if (has(40)) {
                std::unique_ptr<TCTProcSymbolInfo> s;
                if (type == 0x204)
                    s = std::make_unique<TCTLocalProcSymbolInfo>(type);
                else
                    s = std::make_unique<TCTGlobalProcSymbolInfo>(type);
                s->size = dword(body + 12);
                s->offset = dword(body + 24);
                s->nameIndex = dword(body + 36);
                symbol = std::move(s);
            }
            break;
        case 0x208:
            if (has(24)) {
                auto s = std::make_unique<TCTWithSymbolInfo>(type);
                s->size = dword(body + 8);
                s->offset = dword(body + 12);
                s->nameIndex = dword(body + 20);
                symbol = std::move(s);
            }
            break;
        case 0x209:
            // The name index starts at the odd position 7. This works because dword() puts values
            // together from single bytes and needs no alignment.
            if (has(11)) {
                auto s = std::make_unique<TCTLabelSymbolInfo>(type);
                s->offset = dword(body);
                s->nameIndex = dword(body + 7);
                symbol = std::move(s);
            }
            break;
        case 0x20B:
            if (has(14)) {
                auto s = std::make_unique<TCTVftPathSymbolInfo>(type);
                s->offset = dword(body);
                s->rootIndex = dword(body + 6);
                s->pathIndex = dword(body + 10);
                symbol = std::move(s);
            }
            break;
        default:
            break;
        }
        // Null here means an unknown type or a short body; such records leave no entry.
        if (symbol)
            symbols_.push_back(std::move(symbol));
        at += 2ull + length;
    }
    return true;
}

bool TCTTD32InfoParser::parseNames(uint32_t offset, uint32_t size)
{
    const uint64_t end = static_cast<uint64_t>(offset) + size;
    if (size < 4)
        return false;
    const uint32_t count = dword(offset);
    uint64_t at = offset + 4ull;
    for (uint32_t i = 0; i < count; ++i) {
        if (!fits(at, 1, end))
            return false;
        // Each name is a length byte, the text and one more byte, so "Foo" takes 5 bytes. Empty
        // and repeated names must be stored too, because records refer to names by position.
        const uint8_t length = static_cast<uint8_t>(data_[base_ + at]);
        if (!fits(at + 1, length + 1ull, end))
            return false;
        names_.emplace_back(data_, base_ + at + 1, length);
        at += 2ull + length;
    }
    return true;
}

bool TCTTD32InfoScanner::ModuleNameFromAddr(uint32_t offset, std::string &name) const
{
    // The first range in file order that holds the offset wins.
    for (const auto &module : parser_.modules())
        for (const auto &range : module.segments)
            if (range.start <= offset && offset < range.end) {
                name = parser_.Names(module.nameIndex);
                return true;
            }
    return false;
}

bool TCTTD32InfoScanner::ProcNameFromAddr(uint32_t offset, const std::string &unitName, std::string &name,
                                          uint32_t &start) const
{
    for (const auto &symbol : parser_.symbols()) {
        // This test is what permits the cast below: parseSymbols creates these two types only as
        // procedure symbols.
        if (symbol->symbolType != 0x204 && symbol->symbolType != 0x205)
            continue;
        const auto &proc = static_cast<const TCTProcSymbolInfo &>(*symbol);
        // Comparing the distance with the size avoids adding offset and size, which could wrap.
        if (proc.offset <= offset && offset - proc.offset < proc.size) {
            name = CleanProcName(parser_.Names(proc.nameIndex), unitName);
            start = proc.offset;
            return true;
        }
    }
    return false;
}

// Uses the first source file with a range around the offset. It returns true even when no line
// starts at or below the offset, with the line set to 0, because the file name is known then.
bool TCTTD32InfoScanner::LineNumberFromAddr(uint32_t offset, int &line, std::string &sourceName) const
{
    for (const auto &source : parser_.sourceModules()) {
        const bool inside =
            std::any_of(source.segments.begin(), source.segments.end(),
                        [&](const TCTSegmentRange &r) { return r.start <= offset && offset < r.end; });
        if (!inside)
            continue;
        sourceName = parser_.Names(source.nameIndex);
        // Finds the first entry above the offset; the one before it covers the offset. With lines
        // starting at 100 and 110, offset 105 gets the line of 100.
        const auto above = std::upper_bound(source.lines.begin(), source.lines.end(), offset,
                                            [](uint32_t at, const TCTLineInfo &l) { return at < l.offset; });
        line = above == source.lines.begin() ? 0 : std::prev(above)->lineNumber;
        return true;
    }
    return false;
}

// Turns a raw symbol into a dotted name without its unit. "@Unit1@TForm1@Click$qqrv" with the unit
// "Unit1" becomes "Unit1@TForm1@Click", then "Unit1.TForm1.Click" and at last "TForm1.Click".
std::string TCTTD32InfoScanner::CleanProcName(const std::string &raw, const std::string &unitName)
{
    std::string name = raw;
    if (!name.empty() && name[0] == '@')
        name.erase(0, 1);
    const size_t dollar = name.find('$');
    if (dollar != std::string::npos)
        name.erase(dollar > 0 && name[dollar - 1] == '@' ? dollar - 1 : dollar);
    std::replace(name.begin(), name.end(), '@', '.');
    // Of two adjacent "@" only the first is a separator, so the second is put back: "A@@B" became
    // "A..B" and now reads "A.@B".
    for (size_t at = 0; (at = name.find("..", at)) != std::string::npos; at += 2)
        name.replace(at, 2, ".@");
    // The unit is compared without regard to case. The name must be longer than the unit, because
    // one more character, the separator, is removed with it.
    if (!unitName.empty() && name.size() > unitName.size() &&
        strncasecmp(name.c_str(), unitName.c_str(), unitName.size()) == 0)
        name.erase(0, unitName.size() + 1);
    return name;
}

} // namespace crashtrap
