#pragma once

// The rows and texts of the detailed dialog's pages, read back from the report text: the call stack
// grouped by thread (title rows and entry rows), the module and process rows, the General page as
// coloured HTML. Pure functions, any thread.

#include <string>
#include <vector>

namespace crashtrap {

struct TPageRow {
    bool Title = false;             // a thread title row
    std::vector<std::string> Cells; // one cell for a title
};

// The rows of one table section ("|a|b|" lines between its dash lines), trimmed.
std::vector<TPageRow> TableRows(const std::string &section);
// The General page: the first line bold, titles bold, item numbers, names and values each coloured.
std::string GeneralToHtml(const std::string &general);
// The Assembler page: addresses, code and comments each in their colour, a procedure's heading bold,
// the exception's line highlighted.
std::string AssemblerToHtml(const std::string &assembler);
// The CPU page: register names bold, values plain, stack lines and memory lines each in their colour.
std::string CpuToHtml(const std::string &cpu);

} // namespace crashtrap
