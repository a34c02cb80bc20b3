/*
 * Turns Key=Value lines into fields of the crash options record and refuses values that the field
 * can't take. ApplyOptionLine trims and splits a line, then hands the value to the filter parser,
 * the message text parser or a setter looked up by key in a table built once. A setter checks the
 * value first and stores it last, so a refused line leaves its field as it was and puts the reason
 * in the error string. CheckOptions looks at fields that depend on one another, so it belongs
 * after the last line has been applied. SourceRootOf finds a folder that can serve as the source
 * root against which password files are checked.
 */
#include "tools/ctdata/options_file.h"

#include "crashreport/delivery/smtp_report.h"
#include "crashreport/delivery/web_location.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace ctdata {

using crashtrap::TCrashModuleOptions;
using R = crashtrap::TCrashOptionsRecord;
namespace fs = std::filesystem;

namespace {

// Sets one field from its value; false with the reason when the value is refused.
using Setter = std::function<bool(TCrashModuleOptions &, const std::string &value, const std::string &root,
                                  std::string &error)>;

// Carriage return counts as a blank, so lines from a file with CRLF ends lose it here. Text made
// of blanks alone gives an empty string.
std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // A character that is no blank was found above, so the search from the end can't fail. For "
    // ab " first is 2, the last is 3, and the length is 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Accepts the text only when the whole of it is one unsigned number; value has no meaning after a
// false return.
bool parseNumber(const std::string &text, std::uint64_t &value)
{
    // std::stoull takes a minus sign and wraps the result, so "-1" would become the largest 64-bit
    // number. Signs and a leading space are turned away before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    try {
        std::size_t used = 0;
        // Base 0 lets the prefix choose the base, so "0x1F" and "31" both give 31.
        value = std::stoull(text, &used, 0);
        // stoull stops quietly at the first character it can't use: "12ab" gives 12 with used at
        // 2, and comparing with the size of 4 refuses it.
        return used == text.size();
    } catch (const std::exception &) {
        // stoull throws for text without digits and for a number beyond 64 bits; both end as a
        // plain refusal.
        return false;
    }
}

std::string hex(std::uint64_t value)
{
    // The longest result is "0x", sixteen digits and the terminating zero, 19 bytes in all.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

// Chooses how a refused number's range is worded: a bit set shows its upper limit in hexadecimal,
// other numbers show both limits in decimal.
enum class Shown { Decimal, Bits };

// Builds the setter for a numeric field with both limits included. The limits must fit T, because
// the range check is what keeps the cast below from cutting off high bits.
template <class T>
Setter number(T R::*field, std::uint64_t low, std::uint64_t high, Shown shown = Shown::Decimal)
{
    // The lambda captures by copy, since it lives on in the table long after this call's
    // parameters are gone.
    return [=](TCrashModuleOptions &o, const std::string &v, const std::string &, std::string &error) {
        std::uint64_t n = 0;
        if (!parseNumber(v, n) || n < low || n > high) {
            error = shown == Shown::Bits
                        ? "a bit set from 0 to " + hex(high)
                        : "a number from " + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        o.Set(field, static_cast<T>(n));
        return true;
    };
}

// Takes whatever text it is given, an empty one included, so this setter never refuses a line.
Setter text(std::string R::*field)
{
    return [field](TCrashModuleOptions &o, const std::string &v, const std::string &, std::string &) {
        o.Set(field, v);
        return true;
    };
}

// An empty value skips the check and clears the field. Otherwise the split serves as a test alone:
// the field keeps the text as written, not the parts.
Setter webLocation(std::string R::*field)
{
    return [field](TCrashModuleOptions &o, const std::string &v, const std::string &, std::string &error) {
        crashtrap::TWebLocation location;
        if (!v.empty() && !crashtrap::SplitWebLocation(v, location)) {
            error = "a web location such as https://host[:port]/path";
            return false;
        }
        o.Set(field, v);
        return true;
    };
}

// One bad entry refuses the whole list, and the message quotes that entry. What is stored is the
// unsplit text, which CheckOptions splits again.
Setter addresses()
{
    return [](TCrashModuleOptions &o, const std::string &v, const std::string &, std::string &error) {
        for (const std::string &address : crashtrap::SplitAddresses(v))
            if (address.find('@') == std::string::npos || address.find(' ') != std::string::npos) {
                error = "e-mail addresses separated by \",\" or \";\" (\"" + address + "\" is none)";
                return false;
            }
        o.Set(&R::EmailAddresses, v);
        return true;
    };
}

Setter hostName(std::string R::*field)
{
    return [field](TCrashModuleOptions &o, const std::string &v, const std::string &, std::string &error) {
        if (v.find_first_of(" \t/:") != std::string::npos) {
            error = "a host name or address alone (the port has a key of its own)";
            return false;
        }
        o.Set(field, v);
        return true;
    };
}

// Tells whether file is root itself or lies below it. Both paths are resolved first, so a symbolic
// link or ".." can't hide where the file really is, and a file that doesn't exist yet is still
// compared.
bool inside(const fs::path &file, const std::string &root)
{
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(root, ec);
    const fs::path path = fs::weakly_canonical(file, ec);
    // The comparison goes by path components, not characters: for the folder /src/app,
    // /src/app/key.txt matches to the folder's end, while /src/app2/key.txt differs at the third
    // component. The four-iterator form also stops at the end of a shorter path.
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return mismatch.first == folder.end();
}

// A password: from the build's environment or from a file outside the source tree, never the line.
Setter secret(std::string R::*field)
{
    return
        [field](TCrashModuleOptions &o, const std::string &v, const std::string &root, std::string &error) {
            std::string value;
            if (v.starts_with("env:")) {
                const std::string name = v.substr(4);
                // A bare "env:" is refused like an unset variable. A variable that is set but
                // empty is accepted and gives an empty password.
                const char *found = name.empty() ? nullptr : std::getenv(name.c_str());
                if (!found) {
                    error = "the build's environment has no variable \"" + name + "\"";
                    return false;
                }
                value = found;
            } else if (v.starts_with("file:")) {
                const fs::path file = v.substr(5);
                // A relative path would depend on the folder the tool happens to run in, so it is
                // refused before the check against the root.
                if (!file.is_absolute()) {
                    error = "file: needs an absolute path";
                    return false;
                }
                // An empty root means that there is no source tree to compare with, and the check
                // is skipped.
                if (!root.empty() && inside(file, root)) {
                    error = "the file " + file.string() +
                            " lies inside the source tree, where it could be committed";
                    return false;
                }
                std::ifstream in(file, std::ios::binary);
                // Only the first line is read. A file with no bytes makes getline fail and is
                // refused, while a file that starts with a line break gives an empty password.
                if (!in || !std::getline(in, value)) {
                    error = "cannot read " + file.string();
                    return false;
                }
                // getline removes the line feed but leaves the carriage return of a CRLF file,
                // which would otherwise become part of the password.
                if (!value.empty() && value.back() == '\r')
                    value.pop_back();
            } else if (!v.empty()) {
                // The message leaves out the refused value, so a password typed here by mistake is
                // not repeated in the build's output. An empty value doesn't come this way: it
                // clears the field.
                error = "a password never stands in this file: give env:NAME (the build's environment) or "
                        "file:/path (a file outside the source tree)";
                return false;
            }
            o.Set(field, value);
            return true;
        };
}

// Adds one filter to the list instead of setting a field, so repeated Filter lines pile up in the
// order in which they are applied.
bool filter(TCrashModuleOptions &o, const std::string &v, std::string &error)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at each bar and keeps empty parts, so "0|EAbort||0|0|0|0" gives seven parts with an
    // empty message. There is no escape for a bar: one inside the message makes eight parts, and
    // the line is refused.
    for (;;) {
        const auto bar = v.find('|', start);
        parts.push_back(v.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // The limits stand at the same positions as the parts. Entries 1 and 2 belong to the two texts
    // and are skipped by the loop below.
    const std::uint64_t highest[] = {1, 0, 0, 2,
                                     4, 2, 2}; // kind, class, message, handler, dialog, type, action
    std::uint64_t n[7] {};
    bool ok = parts.size() == 7 && !parts[1].empty();
    // The loop ends at the first bad number, and with a wrong count of parts it doesn't start, so
    // parts[i] stays in range. An empty number is refused by parseNumber.
    for (std::size_t i = 0; ok && i < 7; ++i)
        if (i != 1 && i != 2)
            ok = parseNumber(parts[i], n[i]) && n[i] <= highest[i];
    if (!ok) {
        error = "Kind(0-1)|ExceptionClass|Message|Handler(0-2)|Dialog(0-4)|Type(0-2)|Action(0-2), the class "
                "not empty";
        return false;
    }
    // The filter is built after all seven parts have passed, so a refused line adds nothing. The
    // limits checked above also keep the casts to eight bits exact.
    crashtrap::TCrashExceptionFilter f;
    f.Kind = static_cast<std::uint8_t>(n[0]);
    f.ExceptionClass = parts[1];
    f.Message = parts[2];
    f.Handler = static_cast<std::uint8_t>(n[3]);
    f.DialogChoice = static_cast<std::uint8_t>(n[4]);
    f.ExceptionType = static_cast<std::uint8_t>(n[5]);
    f.Action = static_cast<std::uint8_t>(n[6]);
    o.Filters().Add(std::move(f));
    return true;
}

// Expects a key that starts with "MessageText", whose length is the 11 used below; a shorter key
// would make substr throw. The bare word leaves an empty number and is refused.
bool messageText(TCrashModuleOptions &o, const std::string &key, const std::string &v, std::string &error)
{
    std::uint64_t index = 0;
    // parseNumber alone would take "MessageText0x10", so the digits are checked as well.
    if (!parseNumber(key.substr(11), index) || index >= crashtrap::kMessageCount ||
        key.find_first_not_of("0123456789", 11) != std::string::npos) {
        error = "MessageText0 to MessageText" + std::to_string(crashtrap::kMessageCount - 1);
        return false;
    }
    o.SetMessageText(static_cast<int>(index), v);
    return true;
}

// The table is built at the first call and shared by later ones. A key that is added needs a limit
// that its field can hold; kInt is the largest 32-bit signed value.
const std::map<std::string, Setter> &setters()
{
    constexpr std::uint64_t kInt = std::numeric_limits<std::int32_t>::max();
    static const std::map<std::string, Setter> table {
        {"LogSwitch", number(&R::LogSwitch, 0, 1)},
        {"HandlingSwitch", number(&R::HandlingSwitch, 0, 1)},
        {"LogOptions", number(&R::LogOptions, 0, 0xFF, Shown::Bits)},
        {"AppendSwitch", number(&R::AppendSwitch, 0, 1)},
        {"SaveLogFile", number(&R::SaveLogFile, 0, 1)},
        {"ForegroundTab", number(&R::ForegroundTab, 0, 5)},
        {"FreezeDetection", number(&R::FreezeDetection, 0, 1)},
        {"FreezeTimeout", number(&R::FreezeTimeout, 1, kInt)},
        {"SmtpSender", text(&R::SmtpSender)},
        {"SmtpHost", hostName(&R::SmtpHost)},
        {"SmtpPort", number(&R::SmtpPort, 1, 65535)},
        {"SmtpUser", text(&R::SmtpUser)},
        {"SmtpPassword", secret(&R::SmtpPassword)},
        {"TerminateOperation", number(&R::TerminateOperation, 0, 2)},
        {"ErrorsToSave", number(&R::ErrorsToSave, 1, kInt)},
        {"ErrorsBeforeTerminate", number(&R::ErrorsBeforeTerminate, 0, kInt)},
        {"EmailAddresses", addresses()},
        {"EmailSubject", text(&R::EmailSubject)},
        {"EmailSendMode", number(&R::EmailSendMode, 0, 3)},
        {"ShowOptions", number(&R::ShowOptions, 0, crashtrap::kAllShowOptions, Shown::Bits)},
        {"OutputPath", text(&R::OutputPath)},
        {"WebSendMode", number(&R::WebSendMode, 0, 6)},
        {"WebLocation", webLocation(&R::WebLocation)},
        {"WebUser", text(&R::WebUser)},
        {"WebPassword", secret(&R::WebPassword)},
        {"WebPort", number(&R::WebPort, 0, 65535)},
        {"AttachedFiles", text(&R::AttachedFiles)},
        {"SendOptions", number(&R::SendOptions, 0, 0xFFFF, Shown::Bits)},
        {"DialogOptions", number(&R::DialogOptions, 0, 0xFFFF, Shown::Bits)},
        {"AutoCloseSeconds", number(&R::AutoCloseSeconds, 0, kInt)},
        {"SupportLocation", text(&R::SupportLocation)},
        {"HtmlLayout", text(&R::HtmlLayout)},
        {"CallStackOptions", number(&R::CallStackOptions, 0, 0xFF, Shown::Bits)},
        {"BehaviourOptions", number(&R::BehaviourOptions, 0, 0xFFFF, Shown::Bits)},
        {"LeakOptions", number(&R::LeakOptions, 0, 0xFF, Shown::Bits)},
        {"AutoCrashOperation", number(&R::AutoCrashOperation, 0, 2)},
        {"AutoCrashCount", number(&R::AutoCrashCount, 1, kInt)},
        {"AutoCrashMinutes", number(&R::AutoCrashMinutes, 1, kInt)},
        {"BuildOptions", number(&R::BuildOptions, 0, 0xFF, Shown::Bits)},
        {"DialogType", number(&R::DialogType, 0, 3)},
        {"ProxyLocation", hostName(&R::ProxyLocation)},
        {"ProxyUser", text(&R::ProxyUser)},
        {"ProxyPassword", secret(&R::ProxyPassword)},
        {"ProxyPort", number(&R::ProxyPort, 1, 65535)},
        {"TrackerUser", text(&R::TrackerUser)},
        {"TrackerPassword", secret(&R::TrackerPassword)},
        {"TrackerAssignTo", text(&R::TrackerAssignTo)},
        {"TrackerProject", text(&R::TrackerProject)},
        {"TrackerCategory", text(&R::TrackerCategory)},
        {"TrackerTrialId", text(&R::TrackerTrialId)},
        {"ZipPassword", secret(&R::ZipPassword)},
        {"EmailMessage", text(&R::EmailMessage)},
        {"TextsLanguage", text(&R::TextsLanguage)},
    };
    return table;
}

} // namespace

// Returns true for blank lines and for lines that start with "#", without touching the options. On
// false, error holds the reason with the key in front, except where the line has no "=".
bool ApplyOptionLine(TCrashModuleOptions &options, const std::string &line, const std::string &sourceRoot,
                     std::string &error)
{
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#')
        return true;
    const auto equals = content.find('=');
    if (equals == std::string::npos) {
        error = "not a Key=Value line";
        return false;
    }
    const std::string key = trimmed(content.substr(0, equals));
    const std::string value = trimmed(content.substr(equals + 1));
    bool ok = false;
    // Filter and the message texts come before the table because neither is a plain field: one
    // adds to a list, the other carries an index in its key.
    if (key == "Filter")
        ok = filter(options, value, error);
    else if (key.starts_with("MessageText"))
        ok = messageText(options, key, value, error);
    else if (const auto setter = setters().find(key); setter != setters().end())
        ok = setter->second(options, value, sourceRoot, error);
    else
        error = "unknown key";
    if (!ok)
        error = key + ": " + error;
    return ok;
}

// Reports the first problem found and leaves the rest for the next run. The order matters to the
// last test: a tracker mode without a location is reported for the location before its project is
// looked at.
bool CheckOptions(const R &o, std::string &error)
{
    if (o.EmailSendMode != 0 && crashtrap::SplitAddresses(o.EmailAddresses).empty())
        error = "EmailSendMode=" + std::to_string(o.EmailSendMode) +
                " needs EmailAddresses (or a mailto: ReportTo)";
    else if (o.EmailSendMode == 2 && o.SmtpHost.empty())
        error = "EmailSendMode=2 sends through SmtpHost: name the mail server";
    else if (o.WebSendMode != 0 && o.WebLocation.empty())
        error =
            "WebSendMode=" + std::to_string(o.WebSendMode) + " needs WebLocation (or an http(s) ReportTo)";
    else if (o.WebSendMode >= 4 && o.TrackerProject.empty())
        error = "WebSendMode=" + std::to_string(o.WebSendMode) + " files bugs under TrackerProject: name it";
    else
        return true;
    return false;
}

// The path itself need not exist: it is made absolute and resolved as far as possible, and the
// search begins at its parent folder. Any entry called ".git" counts, be it a folder or a file.
std::string SourceRootOf(const std::string &path)
{
    std::error_code ec;
    for (fs::path folder = fs::weakly_canonical(fs::absolute(path, ec), ec).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (fs::exists(folder / ".git", ec))
            return folder.string();
        // The parent of the root folder is the root folder itself, so the loop would never end
        // without this test.
        if (folder == folder.root_path())
            break;
    }
    return {};
}

} // namespace ctdata
