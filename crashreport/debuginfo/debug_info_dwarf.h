// TCTDebugInfoDwarf: a module's own DWARF read through libdw, for modules without a map file or other
// data. Names are written as in the map files (map_name.h). See debug_info_source.h for the contract.
#pragma once

#include "crashreport/debuginfo/debug_info_source.h"

#include <memory>

namespace crashtrap {

class TCTDebugInfoDwarf : public TCTDebugInfoSource {
public:
    ~TCTDebugInfoDwarf() override;
    bool Open() override;
    bool Valid() const override;
    bool Lookup(uint64_t address, TCTDebugLookup &result) override;

protected:
    explicit TCTDebugInfoDwarf(const TCTModuleRef &module);
    friend class TCTDebugInfoSource;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace crashtrap
