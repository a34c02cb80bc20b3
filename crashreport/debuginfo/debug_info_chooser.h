// The chooser: gives a module the first kind of debug information that holds valid data, trying the
// compact JCL data (which a shipped binary carries in place of its DWARF; a map left beside it by an
// older version must not win over it), then the map file, then TD32, then the module's own DWARF.
#pragma once

#include "crashreport/debuginfo/debug_info_source.h"

#include <memory>

namespace crashtrap {

// Does nothing and returns false when `source` is already set. Otherwise keeps the first valid
// source in `source` and returns true; leaves it empty and returns false when none is valid.
bool ChooseDebugInfoSource(const TCTModuleRef &module, std::unique_ptr<TCTDebugInfoSource> &source);

} // namespace crashtrap
