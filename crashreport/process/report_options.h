#pragma once

// Shared by processing and the crash helper: the options a report follows (the program's current
// options when it set them, else those of the executable's configuration block, else the defaults),
// and a private folder for a report's temporary files.

#include "crashreport/core/crash_module_options.h"

#include <memory>
#include <string>

namespace crashtrap {

std::unique_ptr<TCrashModuleOptions> CurrentReportOptions(const std::string &module);
// A new folder only this user can open, under $TMPDIR or /tmp; empty when it cannot be made.
std::string PrivateReportFolder();

} // namespace crashtrap
