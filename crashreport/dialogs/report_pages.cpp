/*
 * Turns plain-text sections of a report into what can be shown on pages: table rows as cells, and
 * the assembler, CPU and general texts as coloured HTML. The HTML functions go line by line,
 * choose colours by the line's shape and place, and take the first branch that fits, so the order
 * of the tests matters. Report text gets into the HTML through escape, by way of span or directly,
 * inside one preformatted block.
 */
#include "crashreport/dialogs/report_pages.h"

#include "crashreport/core/text_utils.h"
#include "crashreport/report/item_value.h"

namespace crashtrap {

namespace {

// Goes through the input character by character, so an ampersand it writes is not escaped again.
// Spaces become non-breaking ones, which keeps columns aligned.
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

std::string span(const char *colour, std::string_view text, bool bold = false,
                 const char *background = nullptr)
{
    return std::string("<span style=\"color:") + colour + (bold ? ";font-weight:bold" : "") +
           (background ? std::string(";background-color:") + background : std::string()) + "\">" +
           escape(text) + "</span>";
}

// The report's colour table.
constexpr const char *kTeal = "#006464", *kBlack = "#000000", *kDark = "#282828", *kBlue = "#0000a0",
                     *kRed = "#a00000", *kGrey = "#505050", *kGreen = "#006400";

// A title starts in the first column and ends with a colon; an empty line is neither title nor
// dashes.
bool isTitleOrDashes(std::string_view line)
{
    return line.starts_with("-") || (!line.empty() && !line.starts_with(" ") && line.ends_with(":"));
}

} // namespace

std::vector<TPageRow> TableRows(const std::string &section)
{
    std::vector<TPageRow> rows;
    bool header = true;
    for (std::string_view line : SplitCrLfLines(section)) {
        // Keeps lines framed by bars and drops rulers such as |---|; the size test makes sure that
        // the two bars are different characters.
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
        // A single cell makes a title row; the count is read here, before the cells are moved out.
        row.Title = cells.size() == 1;
        if (row.Title && cells[0].empty())
            continue; // the blank row before a running thread
        row.Cells = std::move(cells);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string AssemblerToHtml(const std::string &assembler)
{
    std::string html = "<pre style=\"font-family:monospace\">";
    for (std::string_view line : SplitCrLfLines(assembler)) {
        const auto semicolon = line.find(';');
        // A semicolon starts a comment in this text, so a line that has one is not taken for a
        // title.
        if (isTitleOrDashes(line) && semicolon == std::string_view::npos) {
            html += span(kDark, line, true);
        } else if (semicolon == 0) { // a procedure's name and line over its code
            html += span(kGrey, line, true);
        } else if (line.find("<-- EXCEPTION") != std::string_view::npos) {
            html += span(kRed, line.substr(0, semicolon), true, "#ffff80") +
                    span(kGreen, line.substr(semicolon), true, "#ffff80");
        } else {
            // With no semicolon, substr takes the whole line. The first double blank parts the red
            // front from the blue rest: "00401000  push ebx" gives "00401000" and "  push ebx".
            const std::string_view code = line.substr(0, semicolon);
            const auto gap = code.find("  ");
            html += gap == std::string_view::npos
                        ? span(kBlue, code, true)
                        : span(kRed, code.substr(0, gap)) + span(kBlue, code.substr(gap), true);
            if (semicolon != std::string_view::npos)
                html += span(kGreen, line.substr(semicolon));
        }
        html += "\n";
    }
    return html + "</pre>";
}

std::string CpuToHtml(const std::string &cpu)
{
    std::string html = "<pre style=\"font-family:monospace\">";
    for (std::string_view line : SplitCrLfLines(cpu)) {
        const auto colon = line.find(": ");
        // Tested before the registers, since a colon followed by three blanks also matches the ":
        // " they are known by.
        if (isTitleOrDashes(line) || line.find(":   ") != std::string_view::npos) {
            html += span(kDark, line, true);                        // titles, including "Stack:   Memory:"
        } else if (colon != std::string_view::npos && colon <= 3) { // "RAX: value   RDI: value"
            // For "RAX: 01   RDI: 02", at is 3 and next is 7, which gives "RAX:" and " 01";
            // dropping 10 characters leaves "RDI: 02", where next is npos and the loop ends after
            // the value.
            for (std::string_view rest = line; !rest.empty();) {
                const auto at = rest.find(": ");
                if (at == std::string_view::npos) {
                    html += span(kBlack, rest);
                    break;
                }
                const auto next = rest.find("   ", at);
                html +=
                    span(kDark, rest.substr(0, at + 1), true) +
                    span(kBlack, rest.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
                if (next == std::string_view::npos)
                    break;
                html += escape("   ");
                rest.remove_prefix(next + 3);
            }
        } else if (const auto gap = line.find("   "); gap != std::string_view::npos) {
            html += span(kBlue, line.substr(0, gap)) + escape("   ") + span(kRed, line.substr(gap + 3));
        } else {
            html += span(kBlue, line);
        }
        html += "\n";
    }
    return html + "</pre>";
}

std::string GeneralToHtml(const std::string &general)
{
    std::string html = "<pre style=\"font-family:monospace\">";
    bool first = true;
    for (std::string_view line : SplitCrLfLines(general)) {
        // The first line is teal and bold whatever it holds, even when it looks like a title.
        if (first) {
            html += span(kTeal, line, true);
            first = false;
        } else if (line.ends_with(":") && !line.starts_with(" ")) {
            html += span(kDark, line, true);
        } else if (line.starts_with("-")) {
            html += span(kDark, line);
        } else if (const auto colon = line.find(": ");
                   line.starts_with("  ") && colon != std::string_view::npos) {
            // The search starts behind the two leading blanks: "  1.2 Name: Demo" has blank 5 and
            // colon 10, so "  1.2" is red, " Name" black and ": Demo" blue. A later ": " stays
            // part of the value, as colon is the first one.
            const auto blank = line.find(' ', 2);
            html += span(kRed, line.substr(0, blank)) + span(kBlack, line.substr(blank, colon - blank)) +
                    span(kBlue, line.substr(colon));
        } else {
            html += span(kBlue, line);
        }
        html += "\n";
    }
    return html + "</pre>";
}

} // namespace crashtrap
