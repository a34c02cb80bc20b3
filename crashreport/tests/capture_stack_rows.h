#pragma once

// Reading a stored report back for the capture tests: its call-stack rows, and the line of a
// "LINE:" marker in a source file.

#include <fstream>
#include <string>
#include <vector>

namespace crashtrap::testing {

struct StackRow {
    std::string Module, Unit, Class, Procedure, Line;
};

inline std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The rows of a call-stack table ("|Address|Module|Unit|Class|Procedure/Method|Line|").
inline std::vector<StackRow> StackRows(const std::string &callStack)
{
    std::vector<StackRow> rows;
    std::size_t start = 0;
    while (start < callStack.size()) {
        auto end = callStack.find("\r\n", start);
        if (end == std::string::npos)
            end = callStack.size();
        const std::string line = callStack.substr(start, end - start);
        start = end + 2;
        std::vector<std::string> cells;
        for (std::size_t at = 1; line.size() > 1 && line[0] == '|' && at < line.size();) {
            const auto bar = line.find('|', at);
            if (bar == std::string::npos)
                break;
            cells.push_back(trimmed(line.substr(at, bar - at)));
            at = bar + 1;
        }
        if (cells.size() == 6 && cells[0] != "Address")
            rows.push_back({cells[1], cells[2], cells[3], cells[4], cells[5]});
    }
    return rows;
}

// The line number of the first line holding "LINE:<tag>", 0 when none does.
inline int MarkedLine(const std::string &source, const std::string &tag)
{
    std::ifstream in(source);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const auto at = line.find("LINE:" + tag);
        if (at != std::string::npos &&
            (at + 5 + tag.size() == line.size() || line[at + 5 + tag.size()] == ' '))
            return number;
    }
    return 0;
}

} // namespace crashtrap::testing
