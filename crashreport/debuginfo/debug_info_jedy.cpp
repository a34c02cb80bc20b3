/*
 * Answers address lookups from JCL binary debug data. Open loads the bytes and gives them to a
 * TCTBinDebugScanner, which checks them; Lookup finds the unit first and then accepts line, symbol
 * and source entries only from within that unit.
 */
#include "crashreport/debuginfo/debug_info_jedy.h"

#include "crashreport/debuginfo/elf_sections.h"

#include <cstdint>

namespace crashtrap {

bool TCTDebugInfoJedy::Open()
{
    std::string data;
    if (!ElfSectionData(module_.fileName, "JCLDEBUG", data) &&
        !LoadWholeFile(ChangeFileExt(module_.fileName, ".jdbg"), data))
        return false;
    // Damaged data still counts as opened; Valid() asks the scanner whether it can be used.
    scanner_ = std::make_unique<TCTBinDebugScanner>(std::move(data), true);
    return true;
}

bool TCTDebugInfoJedy::Valid() const
{
    return scanner_ && scanner_->IsValid();
}

bool TCTDebugInfoJedy::Lookup(uint64_t address, TCTDebugLookup &result)
{
    if (!Valid())
        return false;
    const uint64_t wide = AddressToOffset(address);
    // An address just below the code section wraps to a huge unsigned offset, so this test rejects
    // it along with addresses too far above.
    if (wide > UINT32_MAX)
        return false;
    const uint32_t offset = static_cast<uint32_t>(wide);
    TCTBinDebugScanner::Entry unit {}, entry {};
    // A unit entry without a name marks code that belongs to no unit.
    if (!scanner_->UnitAt(offset, unit) || unit.value == 0)
        return false;
    result = TCTDebugLookup {};
    result.address = address;
    result.source = this;
    result.unitName = scanner_->NameAt(unit.value);
    // A line number beyond what an int holds comes only from damaged data: it counts as unknown.
    auto lineAt = [&](uint32_t at) {
        TCTBinDebugScanner::Entry line {};
        // The last line entry may belong to an earlier unit: with a unit starting at 0x200 and the
        // nearest line at 0x1F0, the line is unknown and 0 is returned.
        return scanner_->LineAt(at, line) && line.address >= unit.address && line.value <= INT32_MAX
                   ? static_cast<int>(line.value)
                   : 0;
    };
    result.lineNumber = lineAt(offset);
    if (scanner_->SymbolAt(offset, entry) && entry.address >= unit.address) {
        result.procedureName = scanner_->SymbolName(entry);
        const int startLine = lineAt(entry.address);
        if (result.lineNumber && startLine)
            result.lineOffset = result.lineNumber - startLine;
    }
    if (scanner_->SourceNameAt(offset, entry) && entry.address >= unit.address)
        result.sourceFileName = scanner_->NameAt(entry.value);
    return true;
}

} // namespace crashtrap
