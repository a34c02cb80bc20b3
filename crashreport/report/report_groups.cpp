#include "crashreport/report/report_groups.h"

#include "crashreport/report/log_item.h"

namespace crashtrap {

namespace {

// The number the next added group gets: one more than the last group of the General part.
int nextGroup(const std::string &general)
{
    int last = 7;
    std::size_t at = 0;
    while ((at = general.find("\r\n  ", at)) != std::string::npos) {
        at += 4;
        int number = 0;
        while (at < general.size() && general[at] >= '0' && general[at] <= '9')
            number = number * 10 + (general[at++] - '0');
        if (at < general.size() && general[at] == '.')
            last = std::max(last, number);
    }
    return last + 1;
}

void insert(TBugReport &report, const TLogItem &items)
{
    const std::string group = items.Text();
    if (group.empty())
        return;
    report.Text.insert(std::min(report.General.size() + 2, report.Text.size()), group + "\r\n");
    report.General += "\r\n" + group;
}

} // namespace

void AddReportList(TBugReport &report, const std::string &title, const std::vector<std::string> &lines)
{
    TLogItem items(nextGroup(report.General));
    items.AddGroup(title);
    for (const std::string &line : lines) {
        const auto equal = line.find('=');
        items.AddItem(equal == std::string::npos ? std::string() : line.substr(0, equal),
                      equal == std::string::npos ? line : line.substr(equal + 1));
    }
    insert(report, items);
}

void AddReportText(TBugReport &report, const std::string &title, const std::string &text)
{
    TLogItem items(nextGroup(report.General));
    items.AddGroup(title);
    items.AddItem(title, text);
    insert(report, items);
}

} // namespace crashtrap
