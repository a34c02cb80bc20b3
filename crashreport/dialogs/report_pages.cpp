#include "crashreport/dialogs/report_pages.h"

#include "crashreport/core/text_utils.h"
#include "crashreport/report/item_value.h"

namespace crashtrap {

namespace {

std::string escape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case ' ':
            out += "&nbsp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string span(const char *colour, std::string_view text, bool bold = false)
{
    return std::string("<span style=\"color:") + colour + (bold ? ";font-weight:bold" : "") + "\">" +
           escape(text) + "</span>";
}

} // namespace

std::vector<TPageRow> TableRows(const std::string &section)
{
    std::vector<TPageRow> rows;
    bool header = true;
    for (std::string_view line : SplitCrLfLines(section)) {
        if (line.size() < 2 || line.front() != '|' || line.back() != '|' || line.starts_with("|-"))
            continue;
        if (header) { // the column titles
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        SplitText(line.substr(1, line.size() - 2), "|", cells, false, true);
        for (std::string &cell : cells)
            cell = std::string(TrimBlanks(cell));
        TPageRow row;
        row.Title = cells.size() == 1;
        if (row.Title && cells[0].empty())
            continue; // the blank row before a running thread
        row.Cells = std::move(cells);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string GeneralToHtml(const std::string &general)
{
    std::string html = "<pre style=\"font-family:monospace\">";
    bool first = true;
    for (std::string_view line : SplitCrLfLines(general)) {
        if (first) {
            html += span("#006464", line, true);
            first = false;
        } else if (line.ends_with(":") && !line.starts_with(" ")) {
            html += span("#282828", line, true);
        } else if (line.starts_with("-")) {
            html += span("#282828", line);
        } else if (const auto colon = line.find(": ");
                   line.starts_with("  ") && colon != std::string_view::npos) {
            const auto blank = line.find(' ', 2);
            html += span("#a00000", line.substr(0, blank)) +
                    span("#000000", line.substr(blank, colon - blank)) + span("#0000a0", line.substr(colon));
        } else {
            html += span("#0000a0", line);
        }
        html += "\n";
    }
    return html + "</pre>";
}

} // namespace crashtrap
