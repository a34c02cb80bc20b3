#pragma once

// What processing takes up again after a procedure handed to its thread ran, since a handler may have
// changed the program's options or its report log: the options brought back in line with the
// program's current ones, and the duplicate test repeated without counting.

#include "crashreport/core/crash_module_options.h"

#include <string>

namespace crashtrap {

// Returns whether the report (`identity`) now counts as a duplicate.
bool RecheckAfterProcedure(TCrashModuleOptions &options, const std::string &module,
                           const std::string &logFile, const std::string &identity);

} // namespace crashtrap
