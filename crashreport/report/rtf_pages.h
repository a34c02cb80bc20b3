#pragma once

// Rich text of the dialog's General page: the report text escaped for RTF, each line coloured by kind,
// wrapped in the header with the fixed font and the colour table.

#include <string>
#include <string_view>

namespace crashtrap {

// "\" "{" "}" escaped, CR LF to "\par" CR LF.
std::string RtfEscape(std::string_view text);

// The header (font table with the character set and font name, colour table), "\f0\fs" and twice the
// font size, the body, and the closing brace.
std::string RtfDocument(std::string_view body, int charset, std::string_view fontName, int fontSize);

// The General page's body: the first line bold in colour 1, section titles bold in colour 3, dash lines
// in colour 3, item lines with the number in colour 5, the name in colour 2 and the value in colour 4.
std::string GeneralToRtfBody(std::string_view text);

std::string GeneralToRtf(std::string_view text, int charset, std::string_view fontName, int fontSize);

} // namespace crashtrap
