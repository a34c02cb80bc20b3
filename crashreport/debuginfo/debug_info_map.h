// TCTDebugInfoMap: debug information from the linker's text map file beside the module
// (<module>.map, the extension replaced or added). See debug_info_source.h for the contract.
#pragma once

#include "crashreport/debuginfo/debug_info_source.h"
#include "crashreport/debuginfo/map_scanner.h"

#include <memory>

namespace crashtrap {

class TCTDebugInfoMap : public TCTDebugInfoSource {
public:
    bool Open() override;
    bool Valid() const override;
    bool Lookup(uint64_t address, TCTDebugLookup &result) override;

    const TCTMapScanner *scanner() const { return scanner_.get(); }

protected:
    using TCTDebugInfoSource::TCTDebugInfoSource;
    friend class TCTDebugInfoSource;

private:
    std::unique_ptr<TCTMapScanner> scanner_;
};

} // namespace crashtrap
