/*
 * Decodes JCL debug data held in memory and finds the unit, symbol, line or source name entry that
 * covers a code offset. The constructor checks the header, the checksum and the lists before any
 * query can succeed. The queries share lastAtOrBelow, which gets its entries from cached(); NameAt
 * and SymbolName then turn the references in an entry into text. Without caching, a query decodes
 * its list again into cache_, so even lookups change the object.
 */
#include "crashreport/debuginfo/bin_debug_scanner.h"

#include <algorithm>

namespace crashtrap {
namespace {

uint32_t rotateRight8(uint32_t value)
{
    return (value >> 8) | (value << 24);
}

// Code 0 doesn't get here, since NameAt stops at it, so the fallback stands for code 63. Code 11
// gives 'A' and 62 gives 'z'.
char packedChar(unsigned code)
{
    if (code >= 1 && code <= 10)
        return static_cast<char>('0' + code - 1);
    if (code >= 11 && code <= 36)
        return static_cast<char>('A' + code - 11);
    if (code >= 37 && code <= 62)
        return static_cast<char>('a' + code - 37);
    return '_';
}

} // namespace

TCTBinDebugScanner::TCTBinDebugScanner(std::string data, bool cacheData)
    : data_(std::move(data)), cacheData_(cacheData)
{
    if (data_.size() <= kHeaderSize || data_.size() % 4 != 0 || data_.compare(0, 4, "JDBG") != 0 ||
        static_cast<uint8_t>(data_[4]) != 1)
        return;
    // Offsets: units 5, source names 9, symbols 13, line numbers 17, names 21.
    listOffsets_[Units] = dword(5);
    listOffsets_[SourceNames] = dword(9);
    listOffsets_[Symbols] = dword(13);
    listOffsets_[LineNumbers] = dword(17);
    namesOffset_ = dword(21);
    const uint32_t checksum = dword(29);
    // A zero byte at 33 skips the check. The checksum's own bytes, 29 to 32, straddle two words,
    // so they enter the sum as the checksum rotated left by 8 bits. Subtracting the checksum and
    // rotating back therefore yields the checksum exactly when the rest of the data adds up to it,
    // modulo 2^32.
    if (data_[33] != 0) {
        uint32_t sum = 0;
        for (size_t at = 0; at < data_.size(); at += 4)
            sum += dword(at);
        if (rotateRight8(sum - checksum) != checksum)
            return;
    }
    for (uint32_t offset : listOffsets_)
        if (offset >= data_.size())
            return;
    if (namesOffset_ > data_.size())
        return;
    valid_ = true;
    // A list that runs off the data without its end marker makes the whole data invalid. With caching,
    // the lists decoded here are the ones the lookups use.
    std::vector<Entry> scratch;
    for (int list = 0; list < ListCount && valid_; ++list) {
        valid_ = decodeList(static_cast<List>(list), cacheData_ ? cache_[list] : scratch);
        cacheBuilt_[list] = cacheData_ && valid_;
        // Equal addresses count as ascending. Without caching, cache_ is empty here and the flag
        // says nothing, so lastAtOrBelow has to test cacheData_ first.
        ascending_[list] =
            std::is_sorted(cache_[list].begin(), cache_[list].end(),
                           [](const Entry &a, const Entry &b) { return a.address < b.address; });
    }
}

uint32_t TCTBinDebugScanner::dword(size_t at) const
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && at + i < data_.size(); ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(data_[at + i])) << (8 * i);
    return value;
}

// Reads seven bits per byte, lowest first, going on while the top bit is set: 0x85 0x02 gives 5 +
// (2 << 7) = 261. A fifth byte with its top bit set fails.
bool TCTBinDebugScanner::readValue(size_t &at, uint32_t &value) const
{
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= data_.size())
            return false;
        const uint8_t b = static_cast<uint8_t>(data_[at++]);
        value |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

bool TCTBinDebugScanner::decodeList(List list, std::vector<Entry> &entries) const
{
    entries.clear();
    const int fields = list == Symbols ? 3 : 2;
    size_t at = listOffsets_[list];
    Entry sum {0, 0, 0};
    while (true) {
        uint32_t delta[3] = {};
        if (!readValue(at, delta[0]))
            return false;
        // The end marker stands alone in the address field, so it is tested before the other
        // fields are read.
        if (delta[0] == kEndOfList)
            return true;
        for (int f = 1; f < fields; ++f)
            if (!readValue(at, delta[f]))
                return false;
        // Entries hold running sums: deltas (16, 1) and (8, 2) give (16, 1) and (24, 3). The sums
        // wrap at 32 bits, so a delta of 0xFFFFFFFF steps back by one, which is how a list can
        // fail to ascend.
        sum.address += delta[0];
        sum.value += delta[1];
        sum.second += delta[2];
        entries.push_back(sum);
    }
}

const std::vector<TCTBinDebugScanner::Entry> &TCTBinDebugScanner::cached(List list)
{
    if (!cacheBuilt_[list] || !cacheData_) {
        if (!decodeList(list, cache_[list]))
            cache_[list].clear();
        cacheBuilt_[list] = true;
    }
    return cache_[list];
}

bool TCTBinDebugScanner::lastAtOrBelow(List list, uint32_t offset, Entry &entry)
{
    if (!valid_)
        return false;
    const auto &entries = cached(list);
    if (cacheData_ && ascending_[list]) {
        // The last entry at or below the offset, as the search from the end finds it.
        const auto above = std::upper_bound(entries.begin(), entries.end(), offset,
                                            [](uint32_t at, const Entry &e) { return at < e.address; });
        if (above == entries.begin())
            return false;
        entry = *std::prev(above);
        return true;
    }
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].address <= offset) {
            entry = entries[i];
            return true;
        }
    return false;
}

bool TCTBinDebugScanner::UnitAt(uint32_t offset, Entry &entry)
{
    return lastAtOrBelow(Units, offset, entry);
}
bool TCTBinDebugScanner::SymbolAt(uint32_t offset, Entry &entry)
{
    return lastAtOrBelow(Symbols, offset, entry);
}
bool TCTBinDebugScanner::LineAt(uint32_t offset, Entry &entry)
{
    return lastAtOrBelow(LineNumbers, offset, entry);
}
bool TCTBinDebugScanner::SourceNameAt(uint32_t offset, Entry &entry)
{
    return lastAtOrBelow(SourceNames, offset, entry);
}

std::string TCTBinDebugScanner::NameAt(uint32_t reference)
{
    if (!valid_ || reference == 0)
        return {};
    // References count from 1, and the 64-bit sum keeps a large one from wrapping round to a
    // position inside the data.
    const uint64_t start = static_cast<uint64_t>(namesOffset_) + reference - 1;
    if (start >= data_.size())
        return {};
    size_t at = static_cast<size_t>(start);
    std::string name;
    const uint8_t form = static_cast<uint8_t>(data_[at]);
    if (form == 1) {
        for (++at; at < data_.size() && data_[at] != 0; ++at) {
            const uint8_t b = static_cast<uint8_t>(data_[at]);
            // 0xEB gives 0x41, 'A'. A byte of 0xAA is kept as it is, since the XOR would make it a
            // zero character.
            name += static_cast<char>(b == 0xAA ? b : b ^ 0xAA);
        }
        return name;
    }
    if (form == 2) {
        name = "@";
        ++at;
    }
    // Four 6-bit codes in every three bytes, low bits first.
    for (size_t i = 0; i < 255; ++i) {
        // Code 1 starts at bit 6: it takes the top two bits of the first byte and the low four of
        // the second, so two bytes are joined before the shift. A zero code, the end of the data
        // or 255 codes end the name.
        const size_t bit = i * 6;
        const size_t byte = at + bit / 8;
        if (byte >= data_.size())
            break;
        unsigned pair = static_cast<uint8_t>(data_[byte]);
        if (byte + 1 < data_.size())
            pair |= static_cast<unsigned>(static_cast<uint8_t>(data_[byte + 1])) << 8;
        const unsigned code = (pair >> (bit % 8)) & 0x3F;
        if (code == 0)
            break;
        name += packedChar(code);
    }
    return name;
}

std::string TCTBinDebugScanner::SymbolName(const Entry &symbol)
{
    std::string name = NameAt(symbol.value);
    if (symbol.second != 0)
        name += "." + NameAt(symbol.second);
    return name;
}

} // namespace crashtrap
