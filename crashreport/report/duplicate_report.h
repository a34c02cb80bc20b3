#pragma once

// The duplicate-report test: a report whose identity (item "2.7") already stands in the report log is a
// duplicate; counting raises that earlier report's "2.8" and saves the log.

#include <string_view>

namespace crashtrap {

class TLogFile;

namespace log_option {
constexpr unsigned kDuplicateDetection = 1u << 0;
} // namespace log_option

// Without log option bit 0 nothing is a duplicate. A log that cannot be saved throws ELogFileError.
bool IsDuplicateReport(TLogFile &log, std::string_view reportId, bool count, unsigned logOptions);

} // namespace crashtrap
