#include "crashreport/process/handler_recheck.h"

#include "crashreport/process/report_options.h"
#include "crashreport/report/duplicate_report.h"
#include "crashreport/report/log_file.h"

namespace crashtrap {

bool RecheckAfterProcedure(TCrashModuleOptions &options, const std::string &module,
                           const std::string &logFile, const std::string &identity)
{
    options.Assign(CurrentReportOptions(module).get());
    try {
        TLogFile log(logFile, true);
        return IsDuplicateReport(log, identity, false, options.Values().LogOptions);
    } catch (const ELogFileError &) {
        return false;
    }
}

} // namespace crashtrap
