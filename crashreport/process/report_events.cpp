/*
 * Puts the questions raised while a report is made, shown and sent to the program's handlers,
 * whether they are asked in this process or over a channel. LocalReportEvents answers each
 * question by calling first an export of the module where the exception happened, then the locally
 * registered handlers. ChannelReportEvents offers the same callbacks but turns each into a list of
 * strings, whose first item names the question, and waits for the reply. AnswerReportEvent is the
 * other end: it decodes such a list, calls the matching callback and encodes the result. Both ends
 * must therefore agree on the words, the item counts and the "0"/"1" flags.
 */
#include "crashreport/process/report_events.h"

#include "crashreport/capture/exception_info.h"
#include "crashreport/capture/helper_channel.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/os/forward_export.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/process/crash_trap_events.h"
#include "crashreport/process/event_exports.h"

#include <charconv>

namespace crashtrap {
namespace {

std::string flag(bool on)
{
    return on ? "1" : "0";
}

bool number(const std::string &text, int &value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12" passes, while "12x" stops at the x, short of the
    // end, and is refused.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// One flag answer, or `fallback` when none (or a damaged one) came.
bool flagAnswer(const std::optional<std::vector<std::string>> &answer, bool fallback)
{
    // A usable answer is exactly one string, "0" or "1"; a reply with no strings also ends in the
    // fallback.
    if (!answer || answer->size() != 1 || ((*answer)[0] != "0" && (*answer)[0] != "1"))
        return fallback;
    return (*answer)[0] == "1";
}

std::vector<std::string> flattened(const TWebFields &fields)
{
    std::vector<std::string> out;
    for (const auto &[name, value] : fields)
        out.insert(out.end(), {name, value});
    return out;
}

TWebFields paired(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to)
{
    TWebFields fields;
    // Checking the next item as well keeps the step of two from running past the end. A name left
    // without a value is dropped: a, 1, b gives the one pair a=1.
    for (; from != to && std::next(from) != to; from += 2)
        fields.emplace_back(*from, *std::next(from));
    return fields;
}

// The export of that name in the module where the exception happened, as its own handlers.
template <typename F> F forwarded(const TExceptionInfo *info, const char *name)
{
    if (!info || info->Address == 0)
        return nullptr;
    const std::string module = ModuleOfAddress(info->Address).fileName;
    const int version = module.empty() ? 0 : CTDataVersion(module).value_or(0);
    // F is not checked against the export found, so each caller has to pair the name with the
    // matching signature.
    return reinterpret_cast<F>(
        FindForwardExport(reinterpret_cast<const void *>(info->Address), name, version));
}

TCrashExceptionRecord recordOf(const TExceptionInfo &info)
{
    // The record borrows the text of `info` instead of copying it, so it is valid only as long as
    // `info` is unchanged.
    return {info.ClassName.c_str(), info.Message.c_str(), info.Address, info.ThreadId};
}

// Hands `flag` to the export `name` of the module where the exception happened, after the record
// and `values`; the export may change it.
template <typename Export, typename... Values>
void forwardFlag(const TExceptionInfo *info, const char *name, bool &flag, Values... values)
{
    if (const auto other = forwarded<Export>(info, name)) {
        const TCrashExceptionRecord record = recordOf(*info);
        RunHandlers([&] { other(&record, values..., &flag); });
    }
}

// Hands `list` to the export `name` of the module where the exception happened; what it adds is
// appended.
void forwardList(const TExceptionInfo *info, const char *name, std::vector<std::string> &list)
{
    const auto other = forwarded<TListRequestExport>(info, name);
    if (!other)
        return;
    // These pointers lead into the strings of `list`, so `list` must not change while the export
    // runs. Additions are gathered in `added` and appended afterwards; appending at once could
    // reallocate `list` and leave the pointers dangling.
    std::vector<const char *> items;
    for (const std::string &item : list)
        items.push_back(item.c_str());
    std::vector<std::string> added;
    TCrashStringList view {items.data(), items.size(), &added, [](void *owner, const char *text) {
                               if (owner && text)
                                   static_cast<std::vector<std::string> *>(owner)->emplace_back(text);
                           }};
    const TCrashExceptionRecord record = recordOf(*info);
    RunHandlers([&] { other(&record, &view); });
    list.insert(list.end(), added.begin(), added.end());
}

// Web fields travel to an export as "name=value" lines; a line without "=" is a field without value.
void forwardWebFields(const TExceptionInfo *info, TWebFields &fields)
{
    std::vector<std::string> lines;
    for (const auto &[name, value] : fields)
        lines.push_back(name + "=" + value);
    // The lines up to here are fields that `fields` already holds; parsing starts after them, so
    // none is entered twice.
    const std::size_t before = lines.size();
    forwardList(info, "CrashTrap_CustomWebFieldsRequestEvent", lines);
    for (std::size_t i = before; i < lines.size(); ++i) {
        // The first "=" separates name and value, so "a=b=c" becomes the name "a" with the value
        // "b=c".
        const std::size_t equals = lines[i].find('=');
        if (equals == std::string::npos)
            fields.emplace_back(lines[i], "");
        else
            fields.emplace_back(lines[i].substr(0, equals), lines[i].substr(equals + 1));
    }
}

} // namespace

// The callbacks keep the bare pointer, so `info` must outlive them. In each one the local handlers
// run after the export and receive its result, which gives them the last word.
TReportEvents LocalReportEvents(const TExceptionInfo *info)
{
    TReportEvents events;
    events.ButtonClick = [info] {
        bool close = false;
        forwardFlag<TCustomButtonClickExport>(info, "CrashTrap_CustomButtonClickEvent", close);
        RunHandlers([&] { CrashTrapEvents().CustomButtonClick.Local(info, close); });
        return close;
    };
    events.Action = [info](int action) {
        bool go = true;
        forwardFlag<TExceptionActionNotifyExport>(info, "CrashTrap_ExceptionActionNotifyEvent", go, action);
        RunHandlers([&] { CrashTrapEvents().ExceptionActionNotify.Local(info, action, go); });
        return go;
    };
    events.Retry = [info](int code) {
        bool retry = false;
        forwardFlag<TExceptionErrorNotifyExport>(info, "CrashTrap_ExceptionErrorNotifyEvent", retry, code);
        RunHandlers([&] { CrashTrapEvents().ExceptionErrorNotify.Local(info, code, retry); });
        return retry;
    };
    events.AttachedFiles = [info](std::vector<std::string> &files) {
        forwardList(info, "CrashTrap_AttachedFilesRequestEvent", files);
        RunHandlers([&] { CrashTrapEvents().AttachedFilesRequest.Local(info, files); });
    };
    events.WebFields = [info](TWebFields &fields) {
        forwardWebFields(info, fields);
        RunHandlers([&] { CrashTrapEvents().CustomWebFieldsRequest.Local(info, fields); });
    };
    return events;
}

// Unlike the callbacks above, this needs a non-null `info`: it is read before the null check in
// `forwarded` is reached.
bool NotifyHandlers(const TExceptionInfo *info)
{
    bool handle = true;
    const char *name =
        info->Unhandled ? "CrashTrap_ExceptionNotifyEvent" : "CrashTrap_HandledExceptionNotifyEvent";
    forwardFlag<TExceptionNotifyExport>(info, name, handle);
    auto &local =
        info->Unhandled ? CrashTrapEvents().ExceptionNotify : CrashTrapEvents().HandledExceptionNotify;
    RunHandlers([&] { local.Local(info, handle); });
    return handle;
}

std::vector<std::string> CustomDataLines(const TExceptionInfo *info)
{
    std::vector<std::string> lines;
    forwardList(info, "CrashTrap_CustomDataRequestEventEx", lines);
    RunHandlers([&] { CrashTrapEvents().CustomDataRequest.Local(info, lines); });
    return lines;
}

// The channel is held by reference and must outlive the returned events; the limit and
// `whileWaiting` are copied into them.
TReportEvents ChannelReportEvents(THelperChannel &channel, std::chrono::milliseconds limit,
                                  std::function<void()> whileWaiting)
{
    const auto ask = [&channel, limit, whileWaiting](const std::vector<std::string> &request) {
        return channel.Ask(request, limit, whileWaiting);
    };
    TReportEvents events;
    events.ButtonClick = [ask] { return flagAnswer(ask({"button"}), false); };
    // The fallbacks equal the starting values in LocalReportEvents: without a usable answer an
    // action goes ahead, while a button does not close and an error is not retried.
    events.Action = [ask](int action) { return flagAnswer(ask({"action", std::to_string(action)}), true); };
    events.Retry = [ask](int code) { return flagAnswer(ask({"error", std::to_string(code)}), false); };
    events.AttachedFiles = [ask](std::vector<std::string> &files) {
        std::vector<std::string> request {"files"};
        request.insert(request.end(), files.begin(), files.end());
        // The reply replaces the list instead of adding to it, so the answering side has to send
        // back the files it was given too.
        if (const auto answer = ask(request))
            files = *answer;
    };
    events.WebFields = [ask](TWebFields &fields) {
        std::vector<std::string> request {"webfields"};
        const std::vector<std::string> flat = flattened(fields);
        request.insert(request.end(), flat.begin(), flat.end());
        // An odd count cannot be name and value pairs, so such a reply leaves the fields as they
        // were.
        if (const auto answer = ask(request); answer && answer->size() % 2 == 0)
            fields = paired(answer->begin(), answer->end());
    };
    return events;
}

std::vector<std::string> AnswerReportEvent(const TReportEvents &events,
                                           const std::vector<std::string> &request)
{
    if (request.empty())
        return {};
    const std::string &kind = request.front();
    int code = 0;
    if (kind == "button" && request.size() == 1 && events.ButtonClick)
        return {flag(events.ButtonClick())};
    if (kind == "action" && request.size() == 2 && number(request[1], code) && events.Action)
        return {flag(events.Action(code))};
    if (kind == "error" && request.size() == 2 && number(request[1], code) && events.Retry)
        return {flag(events.Retry(code))};
    if (kind == "files" && events.AttachedFiles) {
        std::vector<std::string> files(request.begin() + 1, request.end());
        events.AttachedFiles(files);
        return files;
    }
    // The kind plus whole pairs makes an odd count: "webfields", "a", "1" is three items.
    if (kind == "webfields" && request.size() % 2 == 1 && events.WebFields) {
        TWebFields fields = paired(request.begin() + 1, request.end());
        events.WebFields(fields);
        return flattened(fields);
    }
    return {}; // not known here: the helper keeps the default
}

} // namespace crashtrap
