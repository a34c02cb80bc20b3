#include "crashreport/report/report_sections.h"

#include "crashreport/core/text_utils.h"
#include "crashreport/report/item_value.h"

namespace crashtrap {

namespace {

bool isDashLine(std::string_view line)
{
    return !line.empty() && line.find_first_not_of('-') == std::string_view::npos;
}

bool isHeading(const std::vector<std::string_view> &lines, std::size_t i)
{
    return i + 1 < lines.size() && !lines[i].empty() && lines[i].back() == ':' && isDashLine(lines[i + 1]);
}

std::size_t nextHeading(const std::vector<std::string_view> &lines, std::size_t from)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (isHeading(lines, i))
            return i;
    return lines.size();
}

std::string joinLines(const std::vector<std::string_view> &lines, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) {
        if (i > from)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

// A table under the heading at `heading`; returns the line after it.
std::size_t takeTable(const std::vector<std::string_view> &lines, std::size_t heading, std::string &section)
{
    std::size_t i = heading + 2;
    if (i >= lines.size() || lines[i].empty() || lines[i][0] != '|')
        return heading + 2;
    ++i; // the column titles
    if (i < lines.size() && isDashLine(lines[i]))
        ++i;
    while (i < lines.size() && !isDashLine(lines[i]))
        ++i;
    section = joinLines(lines, heading + 1, i + 1);
    return i + 1;
}

bool isItemStart(std::string_view line)
{
    return line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' ';
}

} // namespace

std::string ReportTag(std::string_view report)
{
    const std::string_view first = report.substr(0, report.find("\r\n"));
    return first.size() > 10 ? std::string(first.substr(10)) : std::string();
}

std::vector<TReportGroup> ParseGeneralGroups(std::string_view general)
{
    const std::vector<std::string_view> lines = SplitCrLfLines(general);
    std::vector<TReportGroup> groups;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isHeading(lines, i)) {
            groups.push_back({std::string(lines[i].substr(0, lines[i].size() - 1)), {}});
            ++i;
            continue;
        }
        if (groups.empty() || !isItemStart(lines[i]))
            continue;
        const std::string_view line = lines[i].substr(2);
        const auto blank = line.find(' ');
        const auto colon = line.find(": ");
        if (blank == std::string_view::npos || colon == std::string_view::npos || colon < blank)
            continue;
        TReportItem item;
        item.Id = std::string(line.substr(0, blank));
        item.Label = std::string(TrimBlanks(line.substr(blank + 1, colon - blank - 1)));
        item.Lines.push_back(line.substr(colon + 2));
        while (i + 1 < lines.size() && !TrimBlanks(lines[i + 1]).empty() && !isItemStart(lines[i + 1]) &&
               !isHeading(lines, i + 1))
            item.Lines.push_back(lines[++i]);
        groups.back().Items.push_back(std::move(item));
    }
    return groups;
}

TReportSections SplitReportSections(std::string_view report, std::string_view reproduceTitle)
{
    TReportSections s;
    s.Tag = ReportTag(report);
    const std::vector<std::string_view> lines = SplitCrLfLines(report);

    std::size_t stack = 0;
    while (stack < lines.size() && !(isHeading(lines, stack) && stack + 2 < lines.size() &&
                                     !lines[stack + 2].empty() && lines[stack + 2][0] == '|'))
        ++stack;
    s.General = std::string(TrimBlanks(joinLines(lines, 0, stack)));
    if (s.Tag >= "5.0")
        for (const TReportGroup &group : ParseGeneralGroups(s.General))
            if (group.Title == reproduceTitle)
                for (const TReportItem &item : group.Items)
                    s.Reproduce += (s.Reproduce.empty() ? "" : "\r\n") + DecodeItemValue(item.Lines);
    if (stack >= lines.size())
        return s;

    std::size_t next = takeTable(lines, stack, s.CallStack);
    std::size_t heading = nextHeading(lines, next);
    if (heading < lines.size())
        next = takeTable(lines, heading, s.Modules);
    if (s.Tag >= "6.0") {
        heading = nextHeading(lines, next);
        if (heading < lines.size())
            next = takeTable(lines, heading, s.Processes);
        heading = nextHeading(lines, next);
        if (heading < lines.size()) {
            const std::size_t cpu = nextHeading(lines, heading + 2);
            std::string listing;
            for (std::size_t i = heading + 2; i < cpu; ++i)
                if (!TrimBlanks(lines[i]).empty())
                    listing += (listing.empty() ? "" : "\r\n") + std::string(lines[i]);
            s.Assembler = listing;
            next = cpu;
        }
    }
    heading = nextHeading(lines, next);
    if (heading < lines.size()) {
        std::string cpu(TrimBlanks(joinLines(lines, heading, lines.size())));
        if (cpu.find("EAX") != std::string::npos || cpu.find("RAX") != std::string::npos)
            s.CPU = cpu;
    }
    return s;
}

} // namespace crashtrap
