// Web tracker delivery through SendReport against small local imitations of the Mantis, Bugzilla and
// FogBugz pages: a new bug with the package attached, a closed bug (answer shown, counts as sent), and
// a refused login (a clear failure, no password in any warning).

#include "crashreport/core/internal_warning.h"
#include "crashreport/core/message_table.h"
#include "crashreport/delivery/send_report.h"
#include "crashreport/tests/fake_web_site.h"
#include "crashreport/tests/mantis_site.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

using test::FakeWebSite;
using test::WebReply;
using test::WebRequest;

// Records what the sender reports. Each status text is kept in order, but only the latest progress
// value, so a test can look for a step in between and for the final percentage.
class OpenProgress : public ISendProgress {
public:
    void Open() override { open = true; }
    void SetStatus(const std::string &text) override { statuses.push_back(text); }
    void SetProgress(int p) override { last = p; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool open = false;
    int last = 0;
    std::vector<std::string> statuses;
};

// Prepares a complete send environment for each test. env holds pointers to options, progress and
// warnings, so what a test changes in options after SetUp still reaches SendReport, and these
// members must live as long as env is used.
class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string folder = dir.path().toStdString();
        env.Options = &options;
        env.Text = [](int n) { return std::string(DefaultMessageText(n)); };
        env.ReportText = "CrashTrap 7.0.0\r\n\r\nreport\r\n";
        env.Files = ReportFileNames(folder, "crash.txt", 1, 2);
        env.Progress = &progress;
        env.Warnings = &warnings;
        // These three values come back in the title the FogBugz test expects, "[v0.1 - 1]: Access
        // violation. (EAccessViolation)", so a change here must be made there as well.
        env.ExceptionMessage = "Access violation.";
        env.ExceptionClass = "EAccessViolation";
        env.ProgramVersion = "0.1";
        // Stands in for a dialog: it keeps the text and returns at once, so no test waits for a
        // user.
        env.MessageBox = [this](const std::string &text, const std::string &, bool) {
            boxes.push_back(text);
        };
        options.SendOptions = 0x01;
        // The imitation Bugzilla and FogBugz pages accept exactly this password. The project name
        // must match an option in the FogBugz form below, where "Ferlio" has the value 5.
        options.WebUser = "rep";
        options.WebPassword = "pw-right";
        options.TrackerProject = "Ferlio";
        options.TrackerCategory = "Crashes";
    }
    // Joins all warning lines so far. The tests print it when a send fails, and the login test
    // searches it for the password.
    std::string all() const
    {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\n";
        return text;
    }
    QTemporaryDir dir;
    TCrashOptionsRecord options;
    TSendEnvironment env;
    OpenProgress progress;
    std::vector<std::string> lines, boxes;
    // The callback writes into lines, so lines is declared first: it is then constructed before
    // warnings and destroyed after it.
    TInternalWarnings warnings {[this](const std::string &line) { lines.push_back(line); }};
};

using test::MantisSite;

TEST_F(TrackerTest, MantisFilesANewBugWithThePackage)
{
    MantisSite mantis;
    // The mode has to fit the imitated site: the tests pair 6 with Mantis, 4 with Bugzilla and 5
    // with FogBugz.
    options.WebSendMode = 6;
    options.WebLocation = mantis.site.url("/mantis/");
    EXPECT_TRUE(SendReport(env).Ok) << all();
    EXPECT_EQ(mantis.attachmentName, "BugReport.zip");
    EXPECT_EQ(progress.last, 100);
    // Searches the whole list because the login text is followed by the texts of later steps.
    EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(), "Login..."),
              progress.statuses.end());
}

TEST_F(TrackerTest, MantisClosedBugIsShownAndCountsAsSent)
{
    MantisSite mantis;
    mantis.existingClosed = true;
    options.WebSendMode = 6;
    options.WebLocation = mantis.site.url("/mantis/");
    EXPECT_TRUE(SendReport(env).Ok) << all();
    // Must be an ASSERT: with no box recorded, boxes[0] below would read past the end of an empty
    // vector.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "These BUG is just closed.\r\nContact the program support to obtain an update.");
}

TEST_F(TrackerTest, RefusedLoginIsAClearFailureWithoutThePassword)
{
    MantisSite mantis;
    options.WebSendMode = 6;
    options.WebLocation = mantis.site.url("/mantis/");
    // Replaces the accepted password from SetUp. The value is distinctive, so finding it in a
    // warning can only mean that it leaked.
    options.WebPassword = "pw-wrong";
    EXPECT_FALSE(SendReport(env).Ok);
    EXPECT_EQ(warnings.LastCode(), 9);
    EXPECT_NE(warnings.LastText().find("Invalid login request."), std::string::npos) << warnings.LastText();
    // Looks through every collected line, not just the last warning, since an earlier step could
    // have written the password too.
    EXPECT_EQ(all().find("pw-wrong"), std::string::npos) << all();
}

TEST_F(TrackerTest, BugzillaFilesABugThenAttachesThePackage)
{
    FakeWebSite site;
    std::string attached;
    // One address plays two roles: a POST is the login, answered with a logout link when the
    // password is right, and other requests get the bug form with its preselected component.
    site.on("/bz/enter_bug.cgi", [](const WebRequest &r) {
        if (r.method == "POST")
            return WebReply::Page(r.field("Bugzilla_password") == "pw-right"
                                      ? "<a href=\"index.cgi?logout=1\">out</a>"
                                      : "login");
        return WebReply::Page("<form action=\"post_bug.cgi\"><select name=\"component\">"
                              "<option value=\"Core\" selected>Core</option></select></form>");
    });
    // The search result holds a query link but no bug, so the sender has to file a new one.
    site.on("/bz/buglist.cgi",
            [](const WebRequest &) { return WebReply::Page("<a href=\"query.cgi?x\">q</a>"); });
    site.on("/bz/post_bug.cgi",
            [](const WebRequest &) { return WebReply::Page("<a href=\"show_bug.cgi?id=21\">"); });
    // Remembers the file name of the part called "data". If this page is never requested, attached
    // stays empty and the last check fails.
    site.on("/bz/attachment.cgi", [&](const WebRequest &r) {
        for (const auto &part : r.parts())
            if (part.name == "data")
                attached = part.fileName;
        return WebReply::Page("ok");
    });
    options.WebSendMode = 4;
    options.WebLocation = site.url("/bz/");
    EXPECT_TRUE(SendReport(env).Ok) << all();
    EXPECT_EQ(attached, "BugReport.zip");
}

TEST_F(TrackerTest, FogBugzSubmitsANewCase)
{
    FakeWebSite site;
    std::string attached, title;
    // All steps share one address and are told apart by their fields, so the order of the tests
    // matters: login, search, empty form, and whatever remains is taken as the submitted case.
    site.on("/fb/default.asp", [&](const WebRequest &r) {
        if (r.field("pre") == "preLogon")
            return WebReply::Page(
                r.field("sPassword") == "pw-right" ? "<a href=\"default.asp?pre=preLogOff\">" : "x");
        if (r.field("pre") == "preSearch")
            return WebReply::Page("<a href=\"default.asp?searchFor=x\">none</a>");
        if (r.field("command") == "new")
            return WebReply::Page("<input name=\"sActionToken\" value=\"tok\"><select name=\"ixProject\">"
                                  "<option value=\"5\">Ferlio</option></select>");
        // The submission is multipart, so title and attachment are read from its parts and not
        // through field().
        for (const auto &part : r.parts()) {
            if (part.name == "File1")
                attached = part.fileName;
            if (part.name == "sTitle")
                title = part.content;
        }
        return WebReply::Page("<a href=\"default.asp?command=resolve\">resolve</a>");
    });
    options.WebSendMode = 5;
    options.WebLocation = site.url("/fb/");
    EXPECT_TRUE(SendReport(env).Ok) << all();
    EXPECT_EQ(attached, "BugReport.zip");
    EXPECT_EQ(title, "[v0.1 - 1]: Access violation. (EAccessViolation)");
}

} // namespace
} // namespace crashtrap
