#pragma once

// The error page that a program running as a web-server extension answers with instead of a dialog.
// Only CGI exists here (REQUEST_METHOD in the environment); the report goes to standard output.

#include <string>
#include <string_view>

namespace crashtrap {

// The line that takes the reader back to the page before.
constexpr const char *kWebPageOkButton =
    "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
    "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:none;\">";

// "&", '"', "'", "<", ">", two blanks and CR LF made safe for HTML.
std::string HtmlEscape(std::string_view text);

// The page: the layout (the default when empty) with the escaped report, the ID comment and the Ok button
// in place of "<%HTML_TAG%>" and the title in the head.
std::string WebErrorPageText(std::string_view layout, std::string_view title, std::string_view reportText,
                             std::string_view reportId);

// The CGI response: status, content type and length, a blank line, the page.
std::string CgiResponse(std::string_view page);
// The same without the status line, for a program that is not run through CGI.
std::string WebResponse(std::string_view page);
// The page with kWebPageOkButton appended unless it holds that line already (in any case of letters).
std::string WithOkButton(std::string page);

// Writes the response (CgiResponse or WebResponse) to the file descriptor; false (and the warning text
// set) when it cannot.
bool WriteCgiResponse(int fd, std::string_view page, std::string &warning, bool cgi = true);

} // namespace crashtrap
