// libFuzzer target: the crash report log. Editing one item of a report keeps every report, and the
// saved log reads back with the edit.
#include "crashreport/report/log_file.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name = fuzzing::folder() + "Ferlio.elf";
    fuzzing::writeFile(name, fuzzing::bytes(data, size));
    crashtrap::TLogFile log(name, false);
    const int count = log.Count();
    if (count == 0)
        return 0;
    for (int i = 0; i < count && i < 8; ++i) {
        log.ItemValue("2.7", i);
        log.Sections(i);
        log.ReportXml(i);
    }
    const bool edited = log.SetItemValue("2.8", "42", 0, "Count");
    fuzzing::check(log.Count() == count, "an edit keeps every report");
    log.Save();
    const crashtrap::TLogFile again(name, true);
    fuzzing::check(again.Count() == count, "the saved log keeps every report");
    if (edited)
        fuzzing::check(again.ItemValue("2.8", 0) == "42", "the edit reads back");
    return 0;
}
