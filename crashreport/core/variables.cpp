/*
 * Fills "%NAME%" placeholders in texts from a table of report variables, the environment and some
 * built-in names. ExpandVariables walks a text once and asks GetVariable for each closed
 * placeholder; GetVariable tries its sources in a fixed order and stops at the first value that
 * isn't empty. The table is shared by all threads, guarded by variablesLock and keyed by
 * lower-case names.
 */
#include "crashreport/core/variables.h"

#include "crashreport/core/never_destroyed.h"
#include "crashreport/core/settings_files.h"
#include "crashreport/core/system_services.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

extern char **environ;

namespace crashtrap {

namespace {

std::mutex variablesLock;

// The caller must hold variablesLock for as long as it uses the returned reference.
std::map<std::string, std::string> &reportVariables()
{
    static NeverDestroyed<std::map<std::string, std::string>> table;
    return table.get();
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The cast matters: std::isalnum is undefined for most negative values, and a UTF-8 byte above 127
// is negative where char is signed.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string environmentValue(std::string_view name)
{
    const std::string key(name);
    // An exact match wins even when its value is empty; the scan below, which ignores case, then
    // doesn't run.
    if (const char *value = std::getenv(key.c_str()))
        return value;
    const std::string wanted = lower(name);
    for (char **entry = environ; entry && *entry; ++entry) {
        std::string_view pair(*entry);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && lower(pair.substr(0, eq)) == wanted)
            return std::string(pair.substr(eq + 1));
    }
    return {};
}

std::string windowsName(const std::string &name)
{
    if (name == "appdata")
        return ExcludeTrailingSlash(UserSettingsBase());
    if (name == "temp" || name == "tmp") {
        const std::string dir = environmentValue("TMPDIR");
        return dir.empty() ? "/tmp" : dir;
    }
    if (name == "computername")
        return HostComputerName();
    if (name == "username") {
        if (const passwd *pw = getpwuid(geteuid()))
            return pw->pw_name;
        return {};
    }
    if (name == "userprofile" || name == "homepath")
        return environmentValue("HOME");
    return {};
}

std::string nowText(const char *format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

} // namespace

void SetReportVariable(std::string_view name, std::string_view value)
{
    std::lock_guard lock(variablesLock);
    if (value.empty())
        reportVariables().erase(lower(name));
    else
        reportVariables()[lower(name)] = std::string(value);
}

void ClearReportVariables()
{
    std::lock_guard lock(variablesLock);
    reportVariables().clear();
}

std::string GetVariable(std::string_view name)
{
    const std::string key = lower(name);
    {
        // The value is copied out while the lock is held. It can't be empty, because
        // SetReportVariable erases a name that is given an empty value.
        std::lock_guard lock(variablesLock);
        const auto found = reportVariables().find(key);
        if (found != reportVariables().end())
            return found->second;
    }
    std::string value = environmentValue(name);
    // A variable that is set but empty counts as missing here, so an empty TEMP still leads to
    // TMPDIR or "/tmp".
    if (value.empty())
        value = windowsName(key);
    if (!value.empty())
        return value;
    if (key == "date")
        return nowText("%Y-%m-%d");
    if (key == "time")
        return nowText("%H:%M:%S");
    if (key == "cd") {
        char dir[PATH_MAX];
        return getcwd(dir, sizeof dir) ? dir : "";
    }
    return {};
}

std::string ExpandVariables(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != '%') {
            out += c;
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < text.size() && isNameChar(text[end]))
            ++end;
        // A name counts only when a "%" closes it. "50%off%HOME%" takes "off" as the name, after
        // which "HOME" and the last "%" are copied as plain text. In "5% of" no "%" follows the
        // empty run, so the "%" stays.
        if (end < text.size() && text[end] == '%') {
            out += GetVariable(text.substr(pos + 1, end - pos - 1));
            pos = end + 1;
        } else {
            out.append(text.substr(pos, end - pos));
            pos = end;
        }
    }
    return out;
}

} // namespace crashtrap
