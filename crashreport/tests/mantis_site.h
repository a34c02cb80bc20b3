#pragma once

// A small local imitation of a Mantis tracker's pages for the delivery tests: the login takes the
// password "pw-right", the project is "Ferlio", and a new bug's attached file is kept.

#include "crashreport/tests/fake_web_site.h"

#include <string>

namespace crashtrap::test {

// Mantis: login, project choice, search, then a new bug or the update page of an existing one.
struct MantisSite {
    FakeWebSite site;
    bool existingClosed = false;
    std::string attachmentName;
    std::string attachment; // the file part's bytes
    MantisSite()
    {
        const std::string select = "<select name=\"project_id\"><option value=\"7\">Ferlio</option></select>";
        site.on("/mantis/login.php", [this](const WebRequest &r) {
            return WebReply::Redirect(site.url(r.field("password") == "pw-right"
                                                   ? "/mantis/login_select_proj_page.php"
                                                   : "/mantis/login_page.php"));
        });
        site.on("/mantis/login_page.php",
                [](const WebRequest &) { return WebReply::Page("<form>login</form>"); });
        site.on("/mantis/login_select_proj_page.php",
                [select](const WebRequest &) { return WebReply::Page(select); });
        site.on("/mantis/set_project.php", [this](const WebRequest &) {
            return WebReply::Redirect(site.url("/mantis/my_view_page.php"));
        });
        site.on("/mantis/my_view_page.php", [](const WebRequest &) {
            return WebReply::Page(
                "<select name=\"project\"><option value=\"7\" selected>Ferlio</option></select>");
        });
        site.on("/mantis/view_all_set.php", [this](const WebRequest &) {
            return WebReply::Redirect(site.url("/mantis/view_all_bug_page.php"));
        });
        site.on("/mantis/view_all_bug_page.php", [this](const WebRequest &) {
            return WebReply::Page(std::string("<input name=\"reset_query_button\">") +
                                  (existingClosed ? "<a href=\"bug_update_page.php?bug_id=12\">12</a>" : ""));
        });
        site.on("/mantis/bug_report_advanced_page.php", [](const WebRequest &) {
            return WebReply::Page(
                "<form><input name=\"m_id\" value=\"0\"><input name=\"project_id\" value=\"7\">"
                "<select name=\"category_id\"><option value=\"3\">Crashes</option></select>"
                "<input name=\"bug_report_token\" value=\"t\"><input name=\"file\" type=\"file\">"
                "</form>");
        });
        site.on("/mantis/bug_report.php", [this](const WebRequest &r) {
            for (const auto &part : r.parts())
                if (part.name == "file") {
                    attachmentName = part.fileName;
                    attachment = part.content;
                }
            return WebReply::Page("<a href=\"view.php?id=13\">13</a>");
        });
        site.on("/mantis/bug_update_page.php", [](const WebRequest &) {
            return WebReply::Page(
                "<select name=\"severity\"><option value=\"50\" selected>major</option></select>"
                "<select name=\"status\"><option value=\"80\" selected>resolved</option></select>");
        });
    }
};

} // namespace crashtrap::test
