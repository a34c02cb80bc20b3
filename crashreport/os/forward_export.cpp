#include "crashreport/os/forward_export.h"

#include "crashreport/os/loaded_modules.h"

#include <cstdint>

namespace crashtrap {

void *FindForwardExport(const void *address, const char *name, int moduleDataVersion)
{
    if (!address || !name || !IsCompatibleDataVersion(moduleDataVersion))
        return nullptr;
    // The module list and the file's own symbol table, never dladdr or dlsym: a thread stopped for the
    // report may hold the loader's lock.
    const LoadedModule target = ModuleOfAddress(reinterpret_cast<std::uint64_t>(address));
    const LoadedModule self = ModuleOfAddress(reinterpret_cast<std::uint64_t>(&FindForwardExport));
    if (target.handle == 0 || target.handle == self.handle)
        return nullptr;
    for (const ElfFunction &function : ElfDynamicFunctions(target.fileName))
        if (function.inCode && function.name == name)
            return reinterpret_cast<void *>(target.bias + function.value);
    return nullptr;
}

} // namespace crashtrap
