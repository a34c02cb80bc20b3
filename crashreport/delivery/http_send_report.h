#pragma once

// Files a crash report with a web bug tracker by driving its ordinary pages: log in, search for a bug
// with the same summary, then file a new bug with the report attached or update the existing one
// (raising the occurrence counter in its summary). Results:
//   0 filed or updated; 1 the bug exists and is closed, or its counter reached the limit (nothing sent);
//   3 login failed; 4 project not found; 5 search failed; 6 filing failed; 7 updating failed.
// The connection must be open; its last response tells the HTTP status and error of a failure.
// Blocks; the connection's thread.

#include "crashreport/delivery/http_connection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace crashtrap {

struct TTrackerReport {
    std::string Project, Category, AssignTo;
    std::string Version; // the program's
    std::string ExceptionMessage, ExceptionClass;
    std::string Description; // the report text
    std::string Attachment;  // the report package; empty or missing: none
    int CounterLimit = 0;    // 0: no limit
    // Custom form fields, then "FogBugzTrialID", "EL_OSType", "EL_OSBuild", "EL_ReproduceText".
    TWebFields Fields;
};

enum class TTrackerKind { Bugzilla, FogBugz, Mantis };

namespace TTrackerResult {
enum : uint8_t { kDone = 0, kClosed = 1, kLogin = 3, kProject = 4, kSearch = 5, kInsert = 6, kModify = 7 };
}

class THTTPSendReport {
public:
    explicit THTTPSendReport(THTTPConnectionBase &connection) : connection_(connection) {}
    virtual ~THTTPSendReport() = default;
    virtual uint8_t Send(const TTrackerReport &report) = 0;

protected:
    bool Get(const std::string &page, TWebFields fields);
    bool Post(const std::string &page, TWebFields fields);
    bool PostFiles(const std::string &page, TWebFields fields, TWebFields files);
    bool Check(std::string_view pageName, std::string_view mustContain,
               std::string_view mustNotContain = {}) const
    {
        return connection_.CheckPage(pageName, mustContain, mustNotContain);
    }
    bool Holds(std::string_view text) const { return Check({}, text); }
    // Readers of the last page; empty when it has no such control.
    std::string Input(std::string_view name) const;
    std::string Textarea(std::string_view name) const;
    std::string Selected(std::string_view name) const;
    std::string SelectedOrInput(std::string_view name) const;
    std::optional<std::string> OptionByText(std::string_view select, std::string_view text) const;
    // The digits after the first occurrence of `marker` in the last page; empty when none.
    std::string NumberAfter(std::string_view marker) const;

    THTTPConnectionBase &connection_;
};

// "[v<version> - 1]: <message> (<class>)" and "<message> (<class>)".
std::string BugSummary(const TTrackerReport &report);
std::string BugSearchText(const TTrackerReport &report);
// Raises the number between " - " and "]" by one. False when it reached a limit (0: none) and
// nothing should be sent; a summary without a number stays as it is.
bool RaiseSummaryCounter(std::string &summary, int limit);
// The value of one of the report's fields by name; empty when absent.
std::string ReportField(const TTrackerReport &report, std::string_view name);
// The custom fields (all but the trailing four) replace form fields of the same name or are added.
void ApplyCustomFields(const TTrackerReport &report, TWebFields &form);

// Opens the connection, runs the tracker's dialogue and closes. Throws EWebConnectionError when the
// connection cannot be opened.
uint8_t SendWebTrackerReport(TTrackerKind kind, THTTPConnectionBase &connection,
                             const TTrackerReport &report);

} // namespace crashtrap
