/*
 * Answers an address by turning it into a 32-bit module offset and asking one scanner for the
 * unit, the line and the procedure in turn. Open has to come first, since Lookup gives false while
 * there is no scanner.
 */
#include "crashreport/debuginfo/debug_info_td32.h"

namespace crashtrap {

bool TCTDebugInfoTD32::Open()
{
    std::string data;
    if (!LoadWholeFile(ChangeFileExt(module_.fileName, ".tds"), data))
        return false;
    scanner_ = std::make_unique<TCTTD32InfoScanner>(std::move(data));
    if (!scanner_->IsValid())
        scanner_.reset();
    return true;
}

bool TCTDebugInfoTD32::Valid() const
{
    return scanner_ != nullptr;
}

bool TCTDebugInfoTD32::Lookup(uint64_t address, TCTDebugLookup &result)
{
    if (!Valid())
        return false;
    const uint64_t wide = AddressToOffset(address);
    if (wide > UINT32_MAX)
        return false;
    const uint32_t offset = static_cast<uint32_t>(wide);
    try {
        // Filled apart from the caller's result, which stays untouched when a later step gives up
        // or throws.
        TCTDebugLookup found;
        found.address = address;
        found.source = this;
        if (!scanner_->ModuleNameFromAddr(offset, found.unitName))
            return false;
        uint32_t start = 0;
        int startLine = 0;
        std::string ignored;
        scanner_->LineNumberFromAddr(offset, found.lineNumber, found.sourceFileName);
        if (scanner_->ProcNameFromAddr(offset, found.unitName, found.procedureName, start) &&
            scanner_->LineNumberFromAddr(start, startLine, ignored) && found.lineNumber && startLine)
            found.lineOffset = found.lineNumber - startLine;
        result = found;
        return true;
    } catch (const ECtDebugAssertion &) {
        return false;
    }
}

} // namespace crashtrap
