#pragma once

// Groups added to a built report after its General part (the custom information of the program's
// handlers, the steps to reproduce): numbered after group 7, each behind the ones added before, and
// the General part grows with them. Pure functions, any thread.

#include "crashreport/report/bug_report.h"

#include <string>
#include <vector>

namespace crashtrap {

// `lines` are "name=value" texts (a line without "=" is a value without a name).
void AddReportList(TBugReport &report, const std::string &title, const std::vector<std::string> &lines);
// One item named `title` holding the whole text.
void AddReportText(TBugReport &report, const std::string &title, const std::string &text);

} // namespace crashtrap
