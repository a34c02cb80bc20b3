// TCTMapScanner: reads a linker text map ("Detailed map of segments", "Publics by Value" and "Line
// numbers for" blocks) into sorted tables of code-section offsets. Names point into the map text,
// which the scanner keeps. Bad lines are skipped; nothing is read outside the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

class TCTMapScanner {
public:
    struct Segment {
        uint32_t start, end;
        std::string_view moduleName;
    };
    struct ProcName {
        uint32_t offset;
        std::string_view name;
    };
    struct LineNumber {
        uint32_t offset;
        int line;
    };
    struct SourceName {
        uint32_t offset;
        std::string_view name;
    };

    explicit TCTMapScanner(std::string text);

    const std::vector<Segment> &segments() const { return segments_; }
    const std::vector<ProcName> &procNames() const { return procNames_; }
    const std::vector<LineNumber> &lineNumbers() const { return lineNumbers_; }
    const std::vector<SourceName> &sourceNames() const { return sourceNames_; }
    uint32_t topValidAddress() const { return topValidAddress_; }
    // The last segment in map order that holds the offset (as a search from the last would find it);
    // nullptr when none does. A binary search over disjoint pieces built once.
    const Segment *SegmentAt(uint32_t offset) const;
    int lineNumberErrors() const { return lineNumberErrors_; }

    // Index of the entry equal to `offset`, else of the greatest one below it; -1 below every entry.
    template <class Entry> static int Search(const std::vector<Entry> &table, uint32_t offset)
    {
        size_t low = 0, high = table.size();
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (table[mid].offset <= offset)
                low = mid + 1;
            else
                high = mid;
        }
        return static_cast<int>(low) - 1;
    }

private:
    enum class Section { None, Segments, Detailed, PublicsByName, PublicsByValue };
    void parse();
    void parseLineBlock(std::string_view header, size_t &at);
    void indexSegments();

    struct Piece {
        uint32_t offset, end;
        size_t segment;
    };

    std::string text_;
    std::vector<Segment> segments_;
    std::vector<ProcName> procNames_;
    std::vector<LineNumber> lineNumbers_;
    std::vector<SourceName> sourceNames_;
    std::vector<Piece> pieces_;
    uint32_t topValidAddress_ = 0;
    int lineNumberErrors_ = 0;
};

} // namespace crashtrap
