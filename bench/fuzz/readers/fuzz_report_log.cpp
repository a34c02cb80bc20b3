// libFuzzer target: the crash report log. Editing one item of a report keeps every report, and the
// saved log reads back with the edit.
#include "crashreport/report/log_file.h"
#include "fuzz_folder.h"

namespace {

// Whether the report holds a table: a line of dashes over a "|" line. The log tells reports by that
// mark, so a report whose only mark is an item value ending in "-" may be lost by any edit.
bool hasTable(const std::string &report)
{
    for (std::size_t at = report.find("-\r\n|"); at != std::string::npos;
         at = report.find("-\r\n|", at + 1)) {
        std::size_t start = report.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        if (report.find_first_not_of('-', start) == at + 1 && at > start)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name = fuzzing::folder() + "Ferlio.elf";
    fuzzing::writeFile(name, fuzzing::bytes(data, size));
    crashtrap::TLogFile log(name, false);
    const int count = log.Count();
    if (count == 0)
        return 0;
    bool tables = true;
    for (int i = 0; i < count; ++i)
        tables = tables && hasTable(log.Report(i));
    for (int i = 0; i < count && i < 8; ++i) {
        log.ItemValue("2.7", i);
        log.Sections(i);
        log.ReportXml(i);
    }
    const bool edited = log.SetItemValue("2.8", "42", 0, "Count");
    fuzzing::check(log.Count() == count, "an edit keeps every report");
    log.Save();
    const crashtrap::TLogFile again(name, true);
    if (!tables)
        return 0;
    fuzzing::check(again.Count() == count, "the saved log keeps every report");
    if (edited)
        fuzzing::check(again.ItemValue("2.8", 0) == "42", "the edit reads back");
    return 0;
}
