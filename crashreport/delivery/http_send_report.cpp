#include "crashreport/delivery/http_send_report.h"

#include "crashreport/delivery/bugzilla_send_report.h"
#include "crashreport/delivery/fogbugz_send_report.h"
#include "crashreport/delivery/html_form.h"
#include "crashreport/delivery/mantis_send_report.h"

#include <algorithm>
#include <cctype>

namespace crashtrap {

namespace {
constexpr std::size_t kTrailingFieldCount = 4;
}

bool THTTPSendReport::Get(const std::string &page, TWebFields fields)
{
    connection_.Method = THTTPMethod::Get;
    connection_.Fields = std::move(fields);
    connection_.Files.clear();
    return connection_.Request(page);
}

bool THTTPSendReport::Post(const std::string &page, TWebFields fields)
{
    connection_.Method = THTTPMethod::PostUrlEncoded;
    connection_.Fields = std::move(fields);
    connection_.Files.clear();
    return connection_.Request(page);
}

bool THTTPSendReport::PostFiles(const std::string &page, TWebFields fields, TWebFields files)
{
    connection_.Method = THTTPMethod::PostMultipart;
    connection_.Fields = std::move(fields);
    connection_.Files = std::move(files);
    return connection_.Request(page);
}

std::string THTTPSendReport::Input(std::string_view name) const
{
    return FormInputValue(connection_.Response().Body, name).value_or("");
}

std::string THTTPSendReport::Textarea(std::string_view name) const
{
    return FormTextareaValue(connection_.Response().Body, name).value_or("");
}

std::string THTTPSendReport::Selected(std::string_view name) const
{
    return FormSelectedValue(connection_.Response().Body, name).value_or("");
}

std::string THTTPSendReport::SelectedOrInput(std::string_view name) const
{
    return FormSelectOrInputValue(connection_.Response().Body, name).value_or("");
}

std::optional<std::string> THTTPSendReport::OptionByText(std::string_view select, std::string_view text) const
{
    return FormOptionValueByText(connection_.Response().Body, select, text);
}

std::string THTTPSendReport::NumberAfter(std::string_view marker) const
{
    const std::string &body = connection_.Response().Body;
    auto at = body.find(marker);
    std::string digits;
    for (at = at == std::string::npos ? body.size() : at + marker.size();
         at < body.size() && std::isdigit(static_cast<unsigned char>(body[at])); ++at)
        digits += body[at];
    return digits;
}

std::string BugSummary(const TTrackerReport &report)
{
    return "[v" + report.Version + " - 1]: " + report.ExceptionMessage + " (" + report.ExceptionClass + ")";
}

std::string BugSearchText(const TTrackerReport &report)
{
    return report.ExceptionMessage + " (" + report.ExceptionClass + ")";
}

bool RaiseSummaryCounter(std::string &summary, int limit)
{
    auto dash = summary.find(" - ");
    auto close = dash == std::string::npos ? std::string::npos : summary.find(']', dash);
    if (close == std::string::npos)
        return true;
    const std::string number = summary.substr(dash + 3, close - dash - 3);
    if (number.empty() || number.size() > 9 || !std::all_of(number.begin(), number.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return true;
    const int count = std::stoi(number);
    if (limit > 0 && count >= limit)
        return false;
    summary.replace(dash + 3, number.size(), std::to_string(count + 1));
    return true;
}

std::string ReportField(const TTrackerReport &report, std::string_view name)
{
    for (auto it = report.Fields.rbegin(); it != report.Fields.rend(); ++it)
        if (it->first == name)
            return it->second;
    return {};
}

void ApplyCustomFields(const TTrackerReport &report, TWebFields &form)
{
    const std::size_t custom =
        report.Fields.size() > kTrailingFieldCount ? report.Fields.size() - kTrailingFieldCount : 0;
    for (std::size_t i = 0; i < custom; ++i) {
        const auto &entry = report.Fields[i];
        auto same = std::find_if(form.begin(), form.end(),
                                 [&](const auto &field) { return field.first == entry.first; });
        if (same != form.end())
            same->second = entry.second;
        else
            form.emplace_back(entry.first, entry.second);
    }
}

uint8_t SendWebTrackerReport(TTrackerKind kind, THTTPConnectionBase &connection, const TTrackerReport &report)
{
    std::unique_ptr<THTTPSendReport> sender;
    switch (kind) {
    case TTrackerKind::Bugzilla:
        sender = std::make_unique<THTTPBugzillaSendReport>(connection);
        break;
    case TTrackerKind::FogBugz:
        sender = std::make_unique<THTTPFogBugzSendReport>(connection);
        break;
    case TTrackerKind::Mantis:
        sender = std::make_unique<THTTPMantisSendReport>(connection);
        break;
    }
    connection.Open();
    const uint8_t result = sender->Send(report);
    connection.Close();
    return result;
}

} // namespace crashtrap
