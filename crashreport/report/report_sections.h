#pragma once

// Cuts one stored report text back into its sections. A section is found by its heading (a line
// followed by a dash line); a table section runs from its first dash line to the dash line that ends it
// and is empty when it holds no table row. Reports whose version tag is below "6.0" have no Processes
// and Assembler sections; below "5.0" no reproduce text. Pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

struct TReportSections {
    std::string Tag;       // "7.0.0": the first line from its 11th character on
    std::string General;   // everything before the call-stack heading, trailing line breaks removed
    std::string CallStack; // tables, dash lines included
    std::string Modules;
    std::string Processes;
    std::string Assembler; // the listing lines
    std::string CPU;       // from its heading on; empty unless it holds registers
    std::string Reproduce; // the values of the General group titled `reproduceTitle`
};

// The report's version tag.
std::string ReportTag(std::string_view report);
TReportSections SplitReportSections(std::string_view report, std::string_view reproduceTitle = "Request");

// An item of the General part: its first value line and continuation lines.
struct TReportItem {
    std::string Id; // "2.7"
    std::string Label;
    std::vector<std::string_view> Lines;
};
struct TReportGroup {
    std::string Title;
    std::vector<TReportItem> Items;
};
std::vector<TReportGroup> ParseGeneralGroups(std::string_view general);

} // namespace crashtrap
