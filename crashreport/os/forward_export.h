#pragma once

// Finding the export of the same name in the module where an exception happened, so that module's own
// handlers take part. Never this module, and only a module whose configuration data version is compatible.

namespace crashtrap {

constexpr int kLibraryDataVersion = 6101;

// The same hundred as the library's data version, or the next one.
constexpr bool IsCompatibleDataVersion(int version)
{
    return version >= 6100 && version <= 6200;
}

// The module is the one holding `address`; null when it is this module, when its data version is not
// compatible, or when it does not export `name`.
void *FindForwardExport(const void *address, const char *name, int moduleDataVersion);

} // namespace crashtrap
