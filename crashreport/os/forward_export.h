#pragma once

// Finding the export of the same name in the module where an exception happened, so that module's own
// handlers take part. Never this module, and only a module whose configuration data version is compatible.

namespace crashtrap {

// The module is the one holding `address`; null when it is this module, when its data version is not
// compatible, or when it does not export `name`.
void *FindForwardExport(const void *address, const char *name, int moduleDataVersion);

} // namespace crashtrap
