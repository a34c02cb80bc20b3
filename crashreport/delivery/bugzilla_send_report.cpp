/*
 * Files a crash report in Bugzilla by walking its web pages the way a browser user would. Send
 * logs in, searches the product for the report's text, and then either enters a new bug with the
 * attachment or raises the counter in the summary of the bug it found. Each step first checks the
 * page that the previous request brought back and takes ids and form values from it, so the
 * requests cannot be reordered and values must be read before the next request replaces the page.
 * The first step that fails decides the result code.
 */
#include "crashreport/delivery/bugzilla_send_report.h"

#include "crashreport/delivery/html_form.h"

namespace crashtrap {

namespace {

// Serves both as the sign that a page links to a bug and as the text in front of the bug's number.
constexpr std::string_view kBugLink = "show_bug.cgi?id=";

// The first entry of the page script's "components[0] = "..." list.
std::string FirstScriptComponent(const std::string &body)
{
    // With components[0] = "Core" in the page the result is Core. If the closing quote is absent,
    // the length becomes huge and substr cuts it to the rest of the body.
    constexpr std::string_view marker = "components[0] = \"";
    auto at = body.find(marker);
    if (at == std::string::npos)
        return {};
    at += marker.size();
    return body.substr(at, body.find('"', at) - at);
}

} // namespace

uint8_t THTTPBugzillaSendReport::Send(const TTrackerReport &report)
{
    const std::string summary = BugSummary(report);

    connection_.ShowStatus(2, 0);
    // The login travels with the request for the entry page. Either of the two links counts as
    // proof that the session is logged in.
    if (!Post("enter_bug.cgi", {{"product", report.Project},
                                {"Bugzilla_login", connection_.User},
                                {"Bugzilla_password", connection_.Password}}) ||
        !(Holds("relogin.cgi") || Holds("index.cgi?logout=1")))
        return TTrackerResult::kLogin;

    connection_.ShowStatus(4, 0);
    // The status filter takes in all states, so a bug that is already resolved is found too
    // instead of being entered again. The query.cgi link shows that a result page came back, even
    // one without hits.
    if (!Get("buglist.cgi", {{"query_format", "specific"},
                             {"order", "relevance desc"},
                             {"bug_status", "__all__"},
                             {"product", report.Project},
                             {"content", BugSearchText(report)}}) ||
        !Holds("href=\"query.cgi?"))
        return TTrackerResult::kSearch;

    // A result page without any bug link means that the crash is not known yet.
    if (!Holds(kBugLink)) {
        connection_.ShowStatus(3, 0);
        if (!Get("enter_bug.cgi", {{"product", report.Project}}) || !Holds("action=\"post_bug.cgi\""))
            return TTrackerResult::kProject;
        connection_.ShowStatus(5, 0);
        // Some pages fill the component list by script, so the select has no options to read; the
        // first script entry is used then.
        std::string component = Selected("component");
        if (component.empty())
            component = FirstScriptComponent(connection_.Response().Body);
        // Values preselected on the entry page are sent back unchanged. A version that the page
        // does not offer falls back to the preselected one, and an empty AssignTo keeps the page's
        // own assignee.
        TWebFields form = {{"product", report.Project},
                           {"version", OptionByText("version", report.Version).value_or(Selected("version"))},
                           {"component", component},
                           {"rep_platform", Selected("rep_platform")},
                           {"op_sys", Selected("op_sys")},
                           {"priority", Selected("priority")},
                           {"bug_severity", Selected("bug_severity")},
                           {"target_milestone", Selected("target_milestone")},
                           {"bug_status", SelectedOrInput("bug_status")},
                           {"assigned_to", report.AssignTo.empty() ? Input("assigned_to") : report.AssignTo},
                           {"qa_contact", Input("qa_contact")},
                           {"cc", Input("cc")},
                           {"estimated_time", Input("estimated_time")},
                           {"deadline", Input("deadline")},
                           {"bug_file_loc", Input("bug_file_loc")},
                           {"short_desc", summary},
                           {"comment", ReportField(report, "EL_ReproduceText")},
                           {"keywords", Input("keywords")},
                           {"dependson", Input("dependson")},
                           {"blocked", Input("blocked")},
                           {"form_name", "enter_bug"}};
        ApplyCustomFields(report, form);
        if (!Post("post_bug.cgi", form) || !Holds(kBugLink))
            return TTrackerResult::kInsert;
        // Must be read before PostFiles, whose answer replaces the page that names the new bug.
        const std::string bugId = NumberAfter(kBugLink);
        // The bug exists by now, so kInsert from here on does not mean that nothing was entered.
        if (!PostFiles("attachment.cgi",
                       {{"bugid", bugId},
                        {"action", "insert"},
                        {"description", "FILE"},
                        {"contenttypemethod", "list"},
                        {"contenttypeselection", "application/octet-stream"},
                        {"contenttypeentry", ""},
                        {"flag_type-1", "X"},
                        {"flag_type-2", "X"},
                        {"flag_type-3", "X"},
                        {"flag_type-4", "X"},
                        {"comment", ""}},
                       {{"data", report.Attachment}}) ||
            !Check("attachment.cgi", {}))
            return TTrackerResult::kInsert;
        return TTrackerResult::kDone;
    }

    connection_.ShowStatus(5, 0);
    const std::string bugId = NumberAfter(kBugLink);
    if (!Get("show_bug.cgi", {{"id", bugId}}) || !Holds("action=\"process_bug.cgi\""))
        return TTrackerResult::kModify;
    // An offer to reopen means that the bug is no longer open; it is left untouched.
    if (Holds("value=\"reopen\"") || Holds("value=\"reopened\""))
        return TTrackerResult::kClosed;
    std::string raised = Input("short_desc");
    // Changes the summary in place; false ends the dialogue before anything is posted.
    if (!RaiseSummaryCounter(raised, report.CounterLimit))
        return TTrackerResult::kClosed;
    TWebFields form = {{"short_desc", raised}};
    // The bug's present values are copied back so that the post changes little beyond the summary.
    // delta_ts has to come from the page just fetched, as Bugzilla uses it to notice edits made in
    // between.
    for (const char *name :
         {"delta_ts", "longdesclength", "id", "token", "alias", "bug_file_loc", "product", "component",
          "rep_platform", "op_sys", "version", "priority", "bug_severity", "target_milestone", "newcc", "cc",
          "qa_contact", "status_whiteboard", "keywords"})
        form.emplace_back(name, SelectedOrInput(name));
    form.emplace_back("flag_type-6", "X");
    form.emplace_back("requestee_type-6", SelectedOrInput("requestee_type-6"));
    for (const char *name : {"dependson", "blocked"})
        form.emplace_back(name, SelectedOrInput(name));
    form.emplace_back("comment", Textarea("comment"));
    form.emplace_back("knob", "none");
    for (const char *name : {"resolution", "dup_id", "assigned_to", "form_name"})
        form.emplace_back(name, SelectedOrInput(name));
    ApplyCustomFields(report, form);
    if (!Post("process_bug.cgi", form) || !Holds(kBugLink))
        return TTrackerResult::kModify;
    return TTrackerResult::kDone;
}

} // namespace crashtrap
