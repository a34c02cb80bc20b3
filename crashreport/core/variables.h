#pragma once

// %-variables in the crash reporter's texts: "%NAME%" with NAME a run of letters, digits and "_".
// A name is looked up in the report variables set by the reporter itself (kept here rather than in the
// process environment, which other threads may be reading), then in the environment (exact name, then
// without regard to case), then among the Windows names that messages were written with (AppData,
// Temp, Tmp, ComputerName, UserName, UserProfile, HomePath), and last "date", "time" and "cd" give the
// current date ("yyyy-mm-dd"), time ("hh:nn:ss") and folder. Unknown names give the empty text.
// Thread-safe; inserted values are never expanded again.

#include <string>
#include <string_view>

namespace crashtrap {

std::string ExpandVariables(std::string_view text);
std::string GetVariable(std::string_view name);

// The report variables (_BugReport, _ExceptMsg, ...); an empty value removes the name.
void SetReportVariable(std::string_view name, std::string_view value);
void ClearReportVariables();

} // namespace crashtrap
