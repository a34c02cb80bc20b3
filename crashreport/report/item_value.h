#pragma once

// How an item's value is written into a report and read back.
// Writing: line ends become CR LF; a value of several lines loses its last line break, has every ": "
// written as ":_", every empty (or blank) line written as ".", and every line after the first indented
// by one blank. Reading joins the lines with CR LF without their leading blanks, turns ":_" back into
// ": " and "." lines back into empty ones, and trims the result. Pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

std::string NormaliseLineEnds(std::string_view text);
std::string EncodeItemValue(std::string_view value);
// `lines` are the item's first value line and its continuation lines, as they stand in the report.
std::string DecodeItemValue(const std::vector<std::string_view> &lines);
// Lines of a CR LF text, without their line ends.
std::vector<std::string_view> SplitCrLfLines(std::string_view text);

} // namespace crashtrap
