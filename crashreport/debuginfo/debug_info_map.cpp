/*
 * Answers address lookups from a text map file that Open loads whole and TCTMapScanner parses.
 * Lookup finds the segment holding the offset, which names the unit, and then searches the
 * scanner's procedure, line and source lists for the nearest entries.
 */
#include "crashreport/debuginfo/debug_info_map.h"

namespace crashtrap {

bool TCTDebugInfoMap::Open()
{
    std::string text;
    if (!LoadWholeFile(ChangeFileExt(module_.fileName, ".map"), text))
        return false;
    scanner_ = std::make_unique<TCTMapScanner>(std::move(text));
    return true;
}

bool TCTDebugInfoMap::Valid() const
{
    // A map without segments is no use, since Lookup can't name a unit without one.
    return scanner_ && !scanner_->segments().empty();
}

bool TCTDebugInfoMap::Lookup(uint64_t address, TCTDebugLookup &result)
{
    if (!Valid())
        return false;
    const uint64_t wide = AddressToOffset(address);
    // Offsets are 32 bits wide; an address just below the code section wraps to a huge value and
    // is rejected here too.
    if (wide > UINT32_MAX)
        return false;
    const uint32_t offset = static_cast<uint32_t>(wide);
    const TCTMapScanner::Segment *segment = scanner_->SegmentAt(offset);
    if (!segment)
        return false;
    result = TCTDebugLookup {};
    result.address = address;
    result.source = this;
    result.unitName = segment->moduleName;

    const auto &procs = scanner_->procNames();
    const auto &lines = scanner_->lineNumbers();
    auto lineAt = [&](uint32_t at) {
        const int i = TCTMapScanner::Search(lines, at);
        // Search can return an entry from before this segment, which belongs to other code; the
        // comparison with segment->start turns it into 0, unknown.
        return i >= 0 && lines[i].offset >= segment->start ? lines[i].line : 0;
    };
    const int proc = TCTMapScanner::Search(procs, offset);
    result.lineNumber = lineAt(offset);
    if (proc >= 0 && procs[proc].offset >= segment->start) {
        result.procedureName = procs[proc].name;
        // The procedure's first line is looked up by its start offset, under the same segment
        // limit.
        const int startLine = lineAt(procs[proc].offset);
        if (result.lineNumber && startLine)
            result.lineOffset = result.lineNumber - startLine;
    }
    const auto &sources = scanner_->sourceNames();
    const int source = TCTMapScanner::Search(sources, offset);
    if (source >= 0 && sources[source].offset >= segment->start)
        result.sourceFileName = sources[source].name;
    return true;
}

} // namespace crashtrap
