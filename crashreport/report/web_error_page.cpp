#include "crashreport/report/web_error_page.h"

#include "crashreport/core/options_record.h"
#include "crashreport/core/text_utils.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace crashtrap {

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&#039;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            out += "&nbsp;&nbsp;";
            ++i;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "<br>\r\n";
            ++i;
        } else
            out += c;
    }
    return out;
}

std::string WebErrorPageText(std::string_view layout, std::string_view title, std::string_view reportText,
                             std::string_view reportId)
{
    std::string page = layout.empty() ? DefaultHtmlLayout() : std::string(layout);
    // The report and title are escaped: a message may carry markup taken from the request.
    const std::string body = HtmlEscape(reportText) + "\r\n<!-- CrashTrap ID: " + HtmlEscape(reportId) +
                             " -->\r\n" + kWebPageOkButton;
    const std::string tag = "<%HTML_TAG%>";
    const auto at = page.find(tag);
    if (at != std::string::npos)
        page.replace(at, tag.size(), body);
    else
        page += body;
    const std::string titleTag = "<title>" + HtmlEscape(title) + "</title>";
    const auto head = page.find("<head>");
    if (head != std::string::npos)
        page.insert(head + 6, titleTag);
    else
        page.insert(0, titleTag);
    return page;
}

std::string CgiResponse(std::string_view page)
{
    return "Status: 200 Error\r\n" + WebResponse(page);
}

std::string WebResponse(std::string_view page)
{
    return "Content-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
           std::string(page);
}

std::string WithOkButton(std::string page)
{
    if (LowerCase(page).find(LowerCase(kWebPageOkButton)) == std::string::npos)
        page += kWebPageOkButton;
    return page;
}

bool WriteCgiResponse(int fd, std::string_view page, std::string &warning, bool cgi)
{
    const std::string response = cgi ? CgiResponse(page) : WebResponse(page);
    std::size_t done = 0;
    while (done < response.size()) {
        const ssize_t n = ::write(fd, response.data() + done, response.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            warning = "CGI: Cannot write in the ouput file.";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace crashtrap
