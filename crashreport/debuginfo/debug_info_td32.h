// TCTDebugInfoTD32: Borland TD32 debug data from the ".tds" file beside the module. See
// debug_info_source.h for the contract.
#pragma once

#include "crashreport/debuginfo/debug_info_source.h"
#include "crashreport/debuginfo/td32_info.h"

#include <memory>

namespace crashtrap {

class TCTDebugInfoTD32 : public TCTDebugInfoSource {
public:
    bool Open() override;
    bool Valid() const override;
    bool Lookup(uint64_t address, TCTDebugLookup &result) override;

protected:
    using TCTDebugInfoSource::TCTDebugInfoSource;
    friend class TCTDebugInfoSource;

private:
    std::unique_ptr<TCTTD32InfoScanner> scanner_;
};

} // namespace crashtrap
