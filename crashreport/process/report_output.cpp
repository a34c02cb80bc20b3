#include "crashreport/process/report_output.h"

namespace crashtrap {

TReportOutput ChooseReportOutput(std::uint8_t outputKind, int dialogType, bool webProgram,
                                 bool consoleProgram)
{
    if (dialogType == 0)
        return webProgram ? TReportOutput::WebPage : TReportOutput::None;
    switch (outputKind) {
    case 0:
        return webProgram       ? TReportOutput::WebPage
               : consoleProgram ? TReportOutput::Console
                                : TReportOutput::Dialog;
    case 1:
        return consoleProgram ? TReportOutput::Console : TReportOutput::Dialog;
    case 2:
        return TReportOutput::WebPage;
    default:
        return TReportOutput::Dialog;
    }
}

std::string ConsoleReportText(const std::string &introduction, const std::string &report)
{
    return introduction + "\r\n\r\n" + report + "\r\n";
}

} // namespace crashtrap
