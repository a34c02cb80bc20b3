#include "crashreport/dialogs/dialog_context.h"

namespace crashtrap {

bool ValidEmail(const std::string &email)
{
    for (char c : email)
        if (static_cast<unsigned char>(c) < 32)
            return false;
    return email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}

std::string ReportWithEmail(const std::string &report, const std::string &email)
{
    const auto at = report.find("\r\n  3.3 ");
    if (at == std::string::npos || !ValidEmail(email))
        return report;
    const auto colon = report.find(": ", at + 8);
    const auto end = report.find("\r\n", at + 2);
    if (colon == std::string::npos || colon > end)
        return report;
    return report.substr(0, colon + 2) + email + report.substr(end);
}

} // namespace crashtrap
