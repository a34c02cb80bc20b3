/*
 * Files a crash report in FogBugz through its web pages. Send logs in, searches open and closed
 * cases for the report's text, and opens either the edit form of the case found or the form for a
 * new one. Both routes then share one block that fills in the fields from the open form and the
 * report and submits them with the attachment. The form values come from the page last fetched, so
 * they must all be collected before the final post.
 */
#include "crashreport/delivery/fogbugz_send_report.h"

#include "crashreport/delivery/html_form.h"

#include <filesystem>

namespace crashtrap {

namespace {

constexpr std::string_view kEditLink = "default.asp?pg=pgeditbug";
// The body is entity-decoded, so the page's "&amp;" reads as "&" here.
constexpr std::string_view kEventLink = "default.asp?pgx=EV&ixBug=";

} // namespace

uint8_t THTTPFogBugzSendReport::Send(const TTrackerReport &report)
{
    const std::string trialId = ReportField(report, "FogBugzTrialID");

    connection_.ShowStatus(2, 0);
    TWebFields logon = {{"pre", "preLogon"},
                        {"dest", ""},
                        {"sPerson", connection_.User},
                        {"sPassword", connection_.Password},
                        {"fRememberPassword", "0"}};
    // The field is sent only when the report carries a trial id.
    if (!trialId.empty())
        logon.emplace_back("ID", trialId);
    if (!Post("default.asp", logon) || !Holds("pre=preLogOff"))
        return TTrackerResult::kLogin;

    connection_.ShowStatus(4, 0);
    if (!Get("default.asp", {{"pre", "preSearch"},
                             {"pg", "pgList"},
                             {"pgBack", "pgSearch"},
                             {"search", "1"},
                             {"bAlsoSearchClosedBugs", "ON"},
                             {"searchFor", BugSearchText(report)}}) ||
        !Holds("searchFor="))
        return TTrackerResult::kSearch;

    // Search results can link to a case in either of two forms; one of them is enough to count as
    // a hit.
    const bool found = Holds(kEditLink) || Holds(kEventLink);
    std::string bugId, title = BugSummary(report);
    connection_.ShowStatus(5, 0);
    if (found) {
        // Taken from the search page, which the next request replaces.
        bugId = NumberAfter("ixBug=");
        if (!Get("default.asp", {{"pg", "pgEditBug"}, {"command", "edit"}, {"ixBug", bugId}}) ||
            !Holds("name=\"OK\""))
            return TTrackerResult::kModify;
        if (Holds("default.asp?pg=pgEditReleaseNotes"))
            return TTrackerResult::kClosed;
        // An existing case keeps its own title with the counter raised, in place of the summary
        // built from the report.
        title = Input("sTitle");
        if (!RaiseSummaryCounter(title, report.CounterLimit))
            return TTrackerResult::kClosed;
    } else if (!Get("default.asp", {{"command", "new"}, {"pg", "pgEditBug"}})) {
        return TTrackerResult::kInsert;
    }
    // The shared code below reports its failure according to the route that led there.
    const uint8_t failed = found ? TTrackerResult::kModify : TTrackerResult::kInsert;

    const std::string token = Input("sActionToken");
    // An assignee that the form does not list falls back to the one preselected on it.
    const std::string assignee =
        OptionByText("ixPersonAssignedTo", report.AssignTo).value_or(Selected("ixPersonAssignedTo"));
    TWebFields form;
    for (const char *name : {"command", "dtTimeStamp", "ixBug", "ixBugEventLatest", "ixPersonLastOwner",
                             "ixDiscussTopic", "ixScreenshot", "sOriginalTitle"})
        form.emplace_back(name, Input(name));
    form.emplace_back("sTitle", title);
    form.emplace_back("sEvent", ReportField(report, "EL_ReproduceText"));
    form.emplace_back("ixProject", OptionByText("ixProject", report.Project).value_or(""));
    // Areas are looked up under a combined label: project Shop with category Client searches for
    // "Shop: Client". Without a match the field is sent empty.
    form.emplace_back("ixArea", OptionByText("ixArea", report.Project + ": " + report.Category).value_or(""));
    form.emplace_back("ixPersonAssignedTo", assignee);
    form.emplace_back("ixCategory", Selected("ixCategory"));
    form.emplace_back("ixFixFor", Selected("ixFixFor"));
    form.emplace_back("ixPriority", "1");
    form.emplace_back("sDueDate", Input("sDueDate"));
    form.emplace_back("sDueTime", Input("sDueTime"));
    form.emplace_back("hrsCurrEstNew", "");
    for (const char *name : {"hrsElapsedNew", "omitAtt", "fIEFileBrowse"})
        form.emplace_back(name, Input(name));
    form.emplace_back("sVersion", report.Version);
    form.emplace_back("sComputer", Input("sComputer"));
    form.emplace_back("dblTimeStamp", Input("dblTimeStamp"));
    ApplyCustomFields(report, form);
    TWebFields files;
    std::error_code error;
    // The error_code overload returns false for an unreadable path instead of throwing, so the
    // report still goes out without a file. nFileCount has to agree with what is put into files.
    if (!report.Attachment.empty() && std::filesystem::is_regular_file(report.Attachment, error)) {
        form.emplace_back("nFileCount", "1");
        files.emplace_back("File1", report.Attachment);
    } else {
        form.emplace_back("nFileCount", "0");
    }
    // The token goes into the address, not among the form fields, and is left out when the form
    // has none.
    const std::string page =
        token.empty() ? "default.asp?pre=preSubmitBug" : "default.asp?pre=preSubmitBug&sActionToken=" + token;
    if (!PostFiles(page, form, files) || !Holds("command=resolve"))
        return failed;
    return TTrackerResult::kDone;
}

} // namespace crashtrap
