#include "crashreport/os/forward_export.h"

#include <dlfcn.h>

namespace crashtrap {

void *FindForwardExport(const void *address, const char *name, int moduleDataVersion)
{
    if (!address || !name || !IsCompatibleDataVersion(moduleDataVersion))
        return nullptr;
    Dl_info target {}, self {};
    if (!::dladdr(address, &target) || !target.dli_fbase)
        return nullptr;
    if (::dladdr(reinterpret_cast<const void *>(&FindForwardExport), &self) &&
        self.dli_fbase == target.dli_fbase)
        return nullptr;
    // NOLOAD: only a module that is already there; the extra reference is dropped at once.
    void *handle = ::dlopen(target.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void *symbol = ::dlsym(handle, name);
    ::dlclose(handle);
    return symbol;
}

} // namespace crashtrap
