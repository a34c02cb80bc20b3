// TCTDebugInfoJedy: JCL binary debug data, from the module's "JCLDEBUG" ELF section or from the
// ".jdbg" file beside it. See debug_info_source.h for the contract.
#pragma once

#include "crashreport/debuginfo/bin_debug_scanner.h"
#include "crashreport/debuginfo/debug_info_source.h"

#include <memory>

namespace crashtrap {

class TCTDebugInfoJedy : public TCTDebugInfoSource {
public:
    bool Open() override;
    bool Valid() const override;
    bool Lookup(uint64_t address, TCTDebugLookup &result) override;

protected:
    using TCTDebugInfoSource::TCTDebugInfoSource;
    friend class TCTDebugInfoSource;

private:
    std::unique_ptr<TCTBinDebugScanner> scanner_;
};

} // namespace crashtrap
