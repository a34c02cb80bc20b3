// Where a report is shown (dialog, console, web page) by output kind, dialog type and program kind,
// and the texts the console and the web page carry.

#include "crashreport/process/report_output.h"
#include "crashreport/report/web_error_page.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// Kind 0 follows the program, with web ahead of console; kind 1 takes the console even in a web
// program; kind 2 takes the web page. Kind 7 falls back to the dialog. Dialog type 0 shows nothing
// unless the program is a web one, which still gets its page.
TEST(ReportOutput, TheOutputKindTheDialogTypeAndTheProgramDecide)
{
    using O = TReportOutput;
    const struct {
        std::uint8_t kind;
        int dialogType;
        bool web, console;
        O output;
    } cases[] = {
        {0, 3, false, false, O::Dialog},  {0, 3, false, true, O::Console}, {0, 3, true, true, O::WebPage},
        {1, 3, false, false, O::Dialog},  {1, 3, false, true, O::Console}, {1, 3, true, true, O::Console},
        {2, 3, false, false, O::WebPage}, {2, 1, false, true, O::WebPage}, {7, 2, true, true, O::Dialog},
        {0, 0, false, false, O::None},    {0, 0, false, true, O::None},    {2, 0, false, false, O::None},
        {0, 0, true, true, O::WebPage},   {1, 0, true, true, O::WebPage},
    };
    for (const auto &c : cases) {
        // The kind is an 8-bit number that a stream would print as a character, hence the
        // conversion to int.
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", dialog " << c.dialogType
                                        << (c.web ? ", web" : "") << (c.console ? ", console" : ""));
        EXPECT_EQ(ChooseReportOutput(c.kind, c.dialogType, c.web, c.console), c.output);
    }
}

TEST(ReportOutput, TheConsoleShowsTheIntroductionABlankLineAndTheReport)
{
    // The introduction gets its own line end plus an empty line, and the report gets a closing
    // line end, all as CR LF.
    EXPECT_EQ(ConsoleReportText("An error has occurred.", "CrashTrap 7.0.0\r\n\r\nApplication:"),
              "An error has occurred.\r\n\r\nCrashTrap 7.0.0\r\n\r\nApplication:\r\n");
}

TEST(ReportOutput, TheOkLineIsAddedOnlyWhenThePageLacksIt)
{
    EXPECT_EQ(WithOkButton("<p>x</p>"), std::string("<p>x</p>") + kWebPageOkButton);
    // The same button line in capitals must count as present, so the search ignores case and no
    // second button is added.
    const std::string upper = "<p>x</p><BR><INPUT TYPE=BUTTON VALUE=\"OK\" ONCLICK=\"HISTORY.GO(-1)\" "
                              "STYLE=\"WIDTH:75;HEIGHT:25;Z-INDEX:100;FONT-STYLE:NORMAL;FONT-SIZE:10PT;"
                              "TEXT-DECORATION:NONE;\">";
    EXPECT_EQ(WithOkButton(upper), upper);
    // A page made by WebErrorPageText already carries the button, so passing it through again
    // changes nothing.
    const std::string page = WebErrorPageText("", "Ferlio", "report", "1A2B");
    EXPECT_EQ(WithOkButton(page), page);
}

} // namespace
} // namespace crashtrap
