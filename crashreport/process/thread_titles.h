#pragma once

// What a call-stack title tells about a thread of this process: its priority class (from its nice
// value and scheduling policy), whether it is the main thread, and its name. Any thread.

#include "crashreport/report/report_tables.h"

#include <cstdint>
#include <vector>

namespace crashtrap {

TThreadTitleInfo LinuxThreadInfo(std::uint32_t threadId);
// Every thread of this process.
std::vector<std::uint32_t> ProcessThreadIds();

} // namespace crashtrap
