#include "crashreport/report/report_xml.h"

#include "crashreport/codec/base64.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/report/item_value.h"
#include "crashreport/report/report_sections.h"

#include <cctype>
#include <vector>

namespace crashtrap {

namespace {

std::vector<std::string> tableRows(const std::string &table)
{
    std::vector<std::string> rows;
    bool titles = true;
    for (std::string_view line : SplitCrLfLines(table)) {
        if (line.empty() || line[0] != '|' || line.starts_with("|-"))
            continue;
        if (titles) { // the column titles
            titles = false;
            continue;
        }
        rows.emplace_back(line);
    }
    return rows;
}

std::vector<std::string> cells(std::string_view row)
{
    if (row.starts_with("|"))
        row.remove_prefix(1);
    if (row.ends_with("|"))
        row.remove_suffix(1);
    std::vector<std::string> out;
    SplitText(row, "|", out, false, true);
    for (std::string &cell : out)
        cell = std::string(TrimBlanks(cell));
    if (out.empty())
        out.emplace_back();
    return out;
}

bool plainName(std::string_view text)
{
    for (unsigned char c : text)
        if (!(std::isalnum(c) || c == '.' || c == '@' || c == '_'))
            return false;
    return true;
}

bool hasExtension(std::string_view unit)
{
    const auto dot = unit.rfind('.');
    return dot != std::string_view::npos && dot + 1 < unit.size();
}

struct Names {
    std::string unit, className, procedure;
};

Names decodedNames(const std::vector<std::string> &row, const std::string &nameDecoding)
{
    Names names {row[2], row[3], row[4]};
    if (!nameDecoding.empty() && names.unit.starts_with("?")) {
        Names decoded;
        if (names.unit.size() < 2)
            return names;
        decoded.unit = DecodeBase64(names.unit.substr(2));
        if (!hasExtension(decoded.unit))
            decoded.unit += names.unit[1] != 'p' ? ".cpp" : ".pas"; // "?p" marks a Pascal unit
        const std::string procedure =
            names.procedure.size() > 1 ? DecodeBase64(names.procedure.substr(1)) : "";
        if (const auto dot = procedure.find('.'); dot != std::string::npos) {
            decoded.className = procedure.substr(0, dot);
            decoded.procedure = procedure.substr(dot + 1);
        } else {
            decoded.procedure = procedure;
            decoded.className = names.className.size() > 1 ? DecodeBase64(names.className.substr(1)) : "";
        }
        if (plainName(decoded.unit) && plainName(decoded.className) && plainName(decoded.procedure))
            names = decoded;
    }
    if (!names.unit.empty() && !hasExtension(names.unit))
        names.unit += ".pas";
    if (names.procedure.starts_with("@"))
        names.procedure[0] = '_';
    return names;
}

std::string afterEquals(std::string_view part)
{
    const auto eq = part.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(TrimBlanks(part.substr(eq + 1)));
}

void addThreadAttributes(TXMLItem &thread, std::string_view title)
{
    std::vector<std::string> parts;
    const auto colon = title.find(": ");
    parts.emplace_back(title.substr(0, colon));
    if (colon != std::string_view::npos)
        SplitText(title.substr(colon + 2), ";", parts, true, false);
    const auto part = [&](std::size_t i) { return i < parts.size() ? afterEquals(parts[i]) : std::string(); };
    thread.AddAttribute("ID", part(1));
    thread.AddAttribute("Priority", part(2));
    thread.AddAttribute("Class", parts.size() > 3 && !parts[3].starts_with("[") ? part(3) : std::string());
    // The class part is left out for threads without a class, so the main-thread mark is found by its
    // bracket rather than by counting parts.
    bool main = false;
    for (std::size_t i = 1; i < parts.size(); ++i)
        main = main || parts[i].starts_with("[");
    thread.AddAttribute("MainThread", main ? "True" : "False");
}

void addCallStack(TXMLItem &stack, const TReportSections &s, const std::string &nameDecoding)
{
    TXMLItem *top = nullptr;
    TXMLItem *current = nullptr;
    bool afterBlank = false;
    for (const std::string &row : tableRows(s.CallStack)) {
        const std::vector<std::string> c = cells(row);
        if (c.size() < 6) {
            if (c[0].empty()) {
                afterBlank = true;
                continue;
            }
            if (!top || afterBlank) {
                top = &stack.AddChild(stack.Children().Count() == 0 ? "ExceptionThread" : "RunningThread");
                current = top;
            } else {
                current = &top->AddChild("CallingThread");
            }
            addThreadAttributes(*current, c[0]);
            afterBlank = false;
            continue;
        }
        if (!current && s.Tag < "5.0")
            current = top = &stack.AddChild("ExceptionThread");
        const Names names = decodedNames(c, nameDecoding);
        const auto bracket = c[5].find('[');
        const std::string number = c[5].substr(0, bracket);
        std::string offset;
        if (bracket != std::string::npos)
            offset = c[5].substr(bracket + 1, c[5].find(']', bracket) - bracket - 1);
        (current ? *current : stack)
            .AddChild("Line")
            .AddAttribute("Address", c[0])
            .AddAttribute("Module", c[1])
            .AddAttribute("Unit", names.unit)
            .AddAttribute("Class", names.className)
            .AddAttribute("Procedure", names.procedure)
            .AddAttribute("Number", TrimBlanks(number))
            .AddAttribute("Offset", TrimBlanks(offset));
    }
}

void addTable(TXMLItem &parent, const std::string &table, const char *element,
              const std::vector<const char *> &columns)
{
    for (const std::string &row : tableRows(table)) {
        const std::vector<std::string> c = cells(row);
        TXMLItem &item = parent.AddChild(element);
        // A Modules row of older reports has no Modified column.
        const bool shortRow = c.size() + 1 == columns.size();
        for (std::size_t i = 0, k = 0; i < columns.size(); ++i) {
            if (shortRow && std::string_view(columns[i]) == "Modified")
                continue;
            item.AddAttribute(columns[i], k < c.size() ? c[k] : std::string());
            ++k;
        }
    }
}

void addAssembler(TXMLItem &assembler, const std::string &listing)
{
    for (std::string_view line : SplitCrLfLines(listing)) {
        if (TrimBlanks(line).empty())
            continue;
        std::string_view address, code = line;
        if (!line.starts_with(";")) {
            const auto blank = line.find(' ');
            address = line.substr(0, blank);
            code = blank == std::string_view::npos ? std::string_view() : line.substr(blank);
        }
        const auto semicolon = code.find(';');
        assembler.AddChild("Line")
            .AddAttribute("Address", address)
            .AddAttribute("Command", TrimBlanks(code.substr(0, semicolon)))
            .AddAttribute("Comment", semicolon == std::string_view::npos
                                         ? std::string_view()
                                         : TrimBlanks(code.substr(semicolon + 1)));
    }
}

void addCpu(TXMLItem &cpu, const std::string &text)
{
    const std::vector<std::string_view> lines = SplitCrLfLines(text);
    TXMLItem &registers = cpu.AddChild("Registers");
    std::size_t i = 2; // after the heading and its dash line
    for (; i < lines.size() && !TrimBlanks(lines[i]).empty(); ++i) {
        std::vector<std::string> tokens;
        SplitText(lines[i], " ", tokens, true, false);
        for (std::size_t t = 0; t + 1 < tokens.size(); t += 2)
            if (tokens[t].ends_with(":"))
                registers.AddAttribute(tokens[t].substr(0, tokens[t].size() - 1), tokens[t + 1]);
    }
    i += 3; // the blank line, the Stack / Memory Dump heading and its dash line
    TXMLItem &stack = cpu.AddChild("Stack");
    TXMLItem &dump = cpu.AddChild("MemoryDump");
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto colon = line.find(": ");
        if (colon == std::string_view::npos)
            continue;
        std::string_view rest = TrimBlanks(line.substr(colon + 2));
        const auto blank = rest.find(' ');
        stack.AddChild("Line")
            .AddAttribute("Address", line.substr(0, colon))
            .AddAttribute("Value", rest.substr(0, blank));
        if (blank == std::string_view::npos)
            continue;
        rest = TrimBlanks(rest.substr(blank));
        const auto memoryColon = rest.find(':');
        if (memoryColon == std::string_view::npos)
            continue;
        std::string_view bytesAndChars = rest.substr(memoryColon + 1);
        if (bytesAndChars.starts_with(" "))
            bytesAndChars.remove_prefix(1); // the blank of ": "
        const std::size_t bytesLength = std::min<std::size_t>(48, bytesAndChars.size());
        dump.AddChild("Line")
            .AddAttribute("Address", rest.substr(0, memoryColon))
            .AddAttribute("Bytes", TrimBlanks(bytesAndChars.substr(0, bytesLength)))
            .AddAttribute(
                "Chars", bytesAndChars.size() > bytesLength + 1 ? bytesAndChars.substr(bytesLength + 1) : "");
    }
}

} // namespace

void FillReportXml(TXMLItem &log, std::string_view report, const std::string &nameDecoding,
                   std::string_view reproduceTitle)
{
    const TReportSections s = SplitReportSections(report, reproduceTitle);
    log.AddAttribute("Version", s.Tag);

    TXMLItem &general = log.AddChild("General");
    for (const TReportGroup &group : ParseGeneralGroups(s.General)) {
        if (group.Items.empty())
            continue;
        TXMLItem &element = general.AddChild("Group");
        element.AddAttribute("ID", group.Items.front().Id.substr(0, group.Items.front().Id.find('.')));
        element.AddAttribute("Label", group.Title);
        for (const TReportItem &item : group.Items)
            element.AddChild("Line")
                .AddAttribute("ID", item.Id)
                .AddAttribute("Label", item.Label)
                .AddAttribute("Value", DecodeItemValue(item.Lines));
    }
    addCallStack(log.AddChild("CallStack"), s, nameDecoding);
    addTable(log.AddChild("Modules"), s.Modules, "Module",
             {"Handle", "Name", "Description", "Version", "Size", "Modified", "Path"});
    if (s.Tag >= "6.0") {
        addTable(log.AddChild("Processes"), s.Processes, "Process",
                 {"ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"});
        addAssembler(log.AddChild("Assembler"), s.Assembler);
    }
    TXMLItem &cpu = log.AddChild("CPU");
    if (!s.CPU.empty())
        addCpu(cpu, s.CPU);
    if (s.Tag >= "5.0")
        log.AddChild("HoToReproduce").AddAttribute("Text", s.Reproduce);
}

} // namespace crashtrap
