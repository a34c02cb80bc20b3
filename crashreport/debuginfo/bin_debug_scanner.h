// TCTBinDebugScanner: reads JCL binary debug data ("JDBG" version 1): a 34-byte header, lists of
// 7-bit packed integers holding deltas, and a names area. Every read is bounded by the data: a list
// without its end marker, or a name or list offset outside the data, makes IsValid() false. With
// caching, lists whose addresses only grow are searched by halves, others from the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

class TCTBinDebugScanner {
public:
    struct Entry {
        uint32_t address;
        uint32_t value;  // name reference or line number
        uint32_t second; // symbols: second name reference
    };

    TCTBinDebugScanner(std::string data, bool cacheData = true);

    bool IsValid() const { return valid_; }
    // Each query leaves `entry` at the last entry at or below `offset`; false when there is none.
    bool UnitAt(uint32_t offset, Entry &entry);
    bool SymbolAt(uint32_t offset, Entry &entry);
    bool LineAt(uint32_t offset, Entry &entry);
    bool SourceNameAt(uint32_t offset, Entry &entry);
    std::string NameAt(uint32_t reference);
    std::string SymbolName(const Entry &symbol);

    static constexpr uint32_t kEndOfList = 0x7FFFFFFF;
    static constexpr size_t kHeaderSize = 34;

private:
    enum List { Units, SourceNames, Symbols, LineNumbers, ListCount };
    bool readValue(size_t &at, uint32_t &value) const;
    bool decodeList(List list, std::vector<Entry> &entries) const;
    const std::vector<Entry> &cached(List list);
    bool lastAtOrBelow(List list, uint32_t offset, Entry &entry);
    uint32_t dword(size_t at) const;

    std::string data_;
    bool cacheData_;
    bool valid_ = false;
    uint32_t listOffsets_[ListCount] = {};
    uint32_t namesOffset_ = 0;
    std::vector<Entry> cache_[ListCount];
    bool cacheBuilt_[ListCount] = {};
    bool ascending_[ListCount] = {};
};

} // namespace crashtrap
