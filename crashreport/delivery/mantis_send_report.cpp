#include "crashreport/delivery/mantis_send_report.h"

#include "crashreport/core/text_utils.h"
#include "crashreport/delivery/html_form.h"

namespace crashtrap {

namespace {

constexpr std::string_view kMyView = "my_view_page.php";
constexpr std::string_view kViewLink = "href=\"view.php?id=";
constexpr std::string_view kUpdateLink = "bug_update_page.php?bug_id=";
constexpr std::string_view kAdvancedUpdateLink = "bug_update_advanced_page.php?bug_id=";

} // namespace

uint8_t THTTPMantisSendReport::Send(const TTrackerReport &report)
{
    // Mantis pages are UTF-8.
    const std::string project = ToUtf8(report.Project);
    const std::string category = ToUtf8(report.Category);
    const std::string assignTo = ToUtf8(report.AssignTo);
    const std::string description = ToUtf8(report.Description);
    const std::string reproduce = ToUtf8(ReportField(report, "EL_ReproduceText"));
    const std::string summary = BugSummary(report);

    connection_.ShowStatus(2, 0);
    if (!Post("login.php", {{"return", "login_select_proj_page.php"},
                            {"username", connection_.User},
                            {"password", connection_.Password}}) ||
        !(Check("login_select_proj_page.php", "name=\"project_id\"") || Check(kMyView, {})))
        return TTrackerResult::kLogin;

    connection_.ShowStatus(3, 0);
    const bool noProjectList = Check(kMyView, {}, "name=\"project_id\"");
    if (!noProjectList) {
        auto projectId = OptionByText("project_id", project);
        if (!projectId || !Post("set_project.php", {{"project_id", *projectId}}) || !Check(kMyView, {}) ||
            !FormHasOptionText(connection_.Response().Body, project))
            return TTrackerResult::kProject;
    }

    connection_.ShowStatus(4, 0);
    if (!Post("view_all_set.php?f=3", {{"type", "1"},
                                       {"page_number", "1"},
                                       {"view_type", "simple"},
                                       {"search", BugSearchText(report)}}) ||
        !(Check("view_all_bug_page.php", "name=\"reset_query_button\"") ||
          Check("view_all_bug_page.php", "name=\"source_query_id\"")))
        return TTrackerResult::kSearch;

    connection_.ShowStatus(5, 0);
    if (!Holds(kUpdateLink) && !Holds(kAdvancedUpdateLink)) {
        if (!Get("bug_report_advanced_page.php", {}) || !Holds("name=\"file\" type=\"file\""))
            return TTrackerResult::kInsert;
        const std::string categoryId = OptionByText("category_id", category).value_or(category);
        TWebFields form = {{"m_id", Input("m_id")},
                           {"project_id", Input("project_id")},
                           {"handler_id", OptionByText("handler_id", assignTo).value_or("")},
                           {"category", OptionByText("category", category).value_or(categoryId)},
                           {"reproducibility", "10"},
                           {"severity", Selected("severity")},
                           {"priority", Selected("priority")},
                           {"platform", Input("platform")},
                           {"os", ReportField(report, "EL_OSType")},
                           {"os_build", ReportField(report, "EL_OSBuild")},
                           {"build", report.Version},
                           {"summary", summary},
                           {"description", description},
                           {"steps_to_reproduce", reproduce},
                           {"additional_info", ""},
                           {"view_state", "10"},
                           {"report_stay", Input("report_stay")},
                           {"bug_report_token", Input("bug_report_token")},
                           {"category_id", categoryId}};
        ApplyCustomFields(report, form);
        if (!PostFiles("bug_report.php", form, {{"file", report.Attachment}}) ||
            !Check("bug_report.php", kViewLink))
            return TTrackerResult::kInsert;
        return TTrackerResult::kDone;
    }

    std::string bugId = NumberAfter(kUpdateLink);
    if (bugId.empty())
        bugId = NumberAfter(kAdvancedUpdateLink);
    if (!Get("bug_update_page.php", {{"bug_id", bugId}}) || !Holds("name=\"severity\""))
        return TTrackerResult::kModify;
    const std::string status = Selected("status");
    if (status == "80" || status == "90")
        return TTrackerResult::kClosed;
    std::string raised = Input("summary");
    if (!RaiseSummaryCounter(raised, report.CounterLimit))
        return TTrackerResult::kClosed;
    TWebFields form = {{"summary", raised},
                       {"bug_id", bugId},
                       {"update_mode", Input("update_mode")},
                       {"category", SelectedOrInput("category")},
                       {"severity", SelectedOrInput("severity")},
                       {"reproducibility", SelectedOrInput("reproducibility")},
                       {"reporter_id", SelectedOrInput("reporter_id")},
                       {"view_state", SelectedOrInput("view_state")},
                       {"handler_id", SelectedOrInput("handler_id")},
                       {"priority", SelectedOrInput("priority")},
                       {"resolution", SelectedOrInput("resolution")},
                       {"description", Textarea("description")},
                       {"additional_information", Textarea("additional_information")},
                       {"bugnote_text", Textarea("bugnote_text")},
                       {"build", report.Version},
                       {"bug_update_token", Input("bug_update_token")},
                       {"category_id", SelectedOrInput("category_id")}};
    ApplyCustomFields(report, form);
    if (!Post("bug_update.php", form) ||
        !(Check("bug_update.php", kViewLink) || Check("view.php", kViewLink)))
        return TTrackerResult::kModify;
    return TTrackerResult::kDone;
}

} // namespace crashtrap
