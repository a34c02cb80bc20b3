#pragma once

// Where a report is shown: the exception dialogs, the console (standard output) or a web page. The
// output kind is ProcessException's: 0 automatic, 1 never a web page, 2 a web page. Pure functions.

#include <cstdint>
#include <string>

namespace crashtrap {

enum class TReportOutput { None, Dialog, Console, WebPage };

// With a dialog type: automatic gives a web page in a web program, the console in a console program,
// else the dialog; 1 the console in a console program, else the dialog; 2 a web page; other kinds the
// dialog. Without one: a web program still answers with a page (the message alone), others show none.
TReportOutput ChooseReportOutput(std::uint8_t outputKind, int dialogType, bool webProgram,
                                 bool consoleProgram);

// What the console shows: the introduction (message text 4), a blank line, the report, a line end.
std::string ConsoleReportText(const std::string &introduction, const std::string &report);

} // namespace crashtrap
