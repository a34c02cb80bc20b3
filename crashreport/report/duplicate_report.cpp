#include "crashreport/report/duplicate_report.h"

#include "crashreport/report/log_file.h"

#include <charconv>
#include <string>

namespace crashtrap {

bool IsDuplicateReport(TLogFile &log, std::string_view reportId, bool count, unsigned logOptions)
{
    if (!(logOptions & log_option::kDuplicateDetection) || reportId.empty())
        return false;
    const int index = log.Find({"2.7"}, {std::string(reportId)});
    if (index < 0)
        return false;
    if (count) {
        const std::string old = log.ItemValue("2.8", index);
        int n = 0;
        const auto [end, ec] = std::from_chars(old.data(), old.data() + old.size(), n);
        // A missing or damaged count means the report was seen once.
        if (ec != std::errc() || end != old.data() + old.size() || n < 1)
            n = 1;
        log.SetItemValue("2.8", std::to_string(n + 1), index, "Count");
        log.Save();
    }
    return true;
}

} // namespace crashtrap
