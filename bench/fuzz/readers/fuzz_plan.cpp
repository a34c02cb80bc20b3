// libFuzzer target: the lines of plan.dat. A task that is read writes back to a line that reads as the
// same task.
#include "fuzz_folder.h"
#include "mainwindow/plan_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = fuzzing::bytes(data, size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ferlio::TPlanItem item, again;
        if (ferlio::ParsePlanLine(line, item)) {
            const std::string written = ferlio::FormatPlanLine(item);
            fuzzing::check(ferlio::ParsePlanLine(written, again), "a written task reads again");
            fuzzing::check(ferlio::FormatPlanLine(again) == written, "a written task reads as the same");
        }
        start = end + 1;
    }
    return 0;
}
