#include "foundation/shared_routines.h"

#include "platform/fs/file_times.h"
#include "platform/system/power.h"
#include "platform/system/version_stamp.h"
#include "platform/text/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace ferlio {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

std::string padLeft(long long n, int width, char pad)
{
    std::string digits = std::to_string(n);
    int missing = std::min(width - static_cast<int>(digits.size()), 20);
    return missing > 0 ? std::string(missing, pad) + digits : digits;
}

// Parses a whole decimal number of at most maxDigits digits at text[pos...].
bool readNumber(const std::string &text, size_t &pos, int maxDigits, int &value)
{
    size_t start = pos;
    value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
           static_cast<int>(pos - start) < maxDigits)
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

bool readTime(const std::string &text, size_t &pos, platform::DateTimeParts &p)
{
    if (!readNumber(text, pos, 2, p.hour) || pos >= text.size() || text[pos++] != ':' ||
        !readNumber(text, pos, 2, p.minute))
        return false;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!readNumber(text, pos, 2, p.second))
            return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (!readNumber(text, pos, 3, p.millisecond))
                return false;
        }
    }
    return true;
}

std::vector<long long> versionFields(const std::string &text)
{
    std::vector<long long> fields;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string field = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        char *end = nullptr;
        long long value = std::strtoll(field.c_str(), &end, 10);
        fields.push_back(!field.empty() && end && *end == '\0' ? value : 0);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return fields;
}

struct KeyName {
    int key;
    const char *text;
};

constexpr KeyName namedKeys[] = {
    {33, "Page Up"}, {34, "Page Down"}, {35, "End"},    {36, "Home"},   {37, "Left"},   {38, "Up"},
    {39, "Right"},   {40, "Down"},      {106, "Num *"}, {107, "Num +"}, {109, "Num -"}, {110, "Num ."},
    {111, "Num /"},  {186, ";"},        {187, "="},     {188, ","},     {189, "-"},     {190, "."},
    {191, "/"},      {192, "`"},        {219, "["},     {220, "\\"},    {221, "]"},     {222, "'"},
};

} // namespace

void SplitFirst(std::string &text, const std::string &separator, std::string &head)
{
    size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) {
        head = text;
        text.clear();
        return;
    }
    head = text.substr(0, at);
    text.erase(0, at + separator.size());
}

std::string GetField(const std::string &text, int n, char separator)
{
    if (n < 1)
        return {};
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos)
            return {};
        start = at + 1;
    }
    size_t end = text.find(separator, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ReplaceAll(const std::string &text, const std::string &oldText, const std::string &newText)
{
    if (oldText.empty())
        return text;
    std::string result;
    size_t start = 0;
    for (size_t at = text.find(oldText); at != std::string::npos; at = text.find(oldText, start)) {
        result.append(text, start, at - start);
        result += newText;
        start = at + oldText.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

void ReplaceChar(std::string &text, char oldChar, char newChar)
{
    std::replace(text.begin(), text.end(), oldChar, newChar);
}

int LastCharPos(char c, const std::string &text)
{
    size_t at = text.rfind(c);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string URLEncode(const std::string &text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '@' || c == '_') {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += digits[c >> 4];
            result += digits[c & 15];
        }
    }
    return result;
}

std::string HexToStr(const std::string &hex)
{
    std::string result;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        result += static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1]));
    return result;
}

std::string RemoveInvalidFileNameChars(const std::string &text)
{
    std::string result;
    for (char c : text)
        if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos)
            result += c;
    return result;
}

std::string FixHttpURL(const std::string &text)
{
    std::string result = text;
    size_t scheme = result.find("://");
    bool hasScheme = scheme != std::string::npos && scheme > 0 &&
                     std::all_of(result.begin(), result.begin() + scheme, [](unsigned char c) {
                         return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                     });
    if (platform::lowerAscii(result.substr(0, 4)) != "http" && !hasScheme) {
        result = "http://" + result;
        scheme = 4;
    } else if (!hasScheme) {
        scheme = std::string::npos;
    }
    // Only a bare host gets its slash: anything after the host is a path or query of its own.
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    if (result.find_first_of("/?#", hostStart) == std::string::npos)
        result += '/';
    return result;
}

void SplitHostPort(const std::string &text, std::string &host, std::string &port)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        host = text;
        port = "8080";
    } else {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
}

std::string PadLeftZeros(long long n, int width)
{
    return padLeft(n, width, '0');
}
std::string PadLeftSpaces(long long n, int width)
{
    return padLeft(n, width, ' ');
}

std::string IncludeTrailingBackslash(const std::string &path)
{
    return path.empty() || path.back() == '/' ? path : path + '/';
}

std::string ExtractFileNameNoExt(const std::string &path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string SecondsToTimeStr(long long seconds)
{
    if (seconds < 0)
        return {};
    long long days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60,
              secs = seconds % 60;
    std::string time = PadLeftZeros(hours, 2) + ":" + PadLeftZeros(minutes, 2) + ":" + PadLeftZeros(secs, 2);
    return days > 0 ? PadLeftZeros(days, 2) + ":" + time : time;
}

std::string SecondsToStr(long long seconds)
{
    if (seconds < 0)
        return {};
    const long long fields[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
    std::string result;
    for (int i = 0; i < 4; ++i) {
        if (result.empty() && fields[i] == 0 && i < 3)
            continue;
        if (!result.empty())
            result += ':';
        result += std::to_string(fields[i]);
    }
    return result;
}

std::string GetNowStamp()
{
    platform::DateTimeParts p = platform::decodeDateTime(platform::nowDateTime());
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return text;
}

DateTime StrToDateTimeDefEx(const std::string &text, DateTime def)
{
    std::string s = text;
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    platform::DateTimeParts p;
    size_t pos = 0;
    if (s.find_first_of("-/") == std::string::npos) {
        // A time alone.
        if (!readTime(s, pos, p) || pos != s.size())
            return def;
        p.year = 1899, p.month = 12, p.day = 30;
    } else {
        char separator = 0;
        if (!readNumber(s, pos, 4, p.year) || pos >= s.size() || (s[pos] != '-' && s[pos] != '/'))
            return def;
        separator = s[pos++];
        if (!readNumber(s, pos, 2, p.month) || pos >= s.size() || s[pos++] != separator ||
            !readNumber(s, pos, 2, p.day))
            return def;
        if (pos < s.size()) {
            if (s[pos++] != ' ')
                return def;
            while (pos < s.size() && s[pos] == ' ')
                ++pos;
            if (!readTime(s, pos, p))
                return def;
        }
        if (pos != s.size())
            return def;
    }
    return platform::validDateTimeParts(p) ? platform::encodeDateTime(p) : def;
}

std::string GetFileVersionStr(const std::string &path)
{
    std::string version = platform::readVersionStamp(path).value_or("");
    if (version.empty())
        return {};
    std::vector<long long> f = versionFields(version);
    f.resize(4, 0);
    return std::to_string(f[0]) + "." + std::to_string(f[1]) + "." + std::to_string(f[2]) + "." +
           std::to_string(f[3]);
}

int CompareFileVersion(const std::string &a, const std::string &b)
{
    std::string va = GetFileVersionStr(a), vb = GetFileVersionStr(b);
    return CompareVersionStr(va.empty() ? "0.0.0.0" : va, vb.empty() ? "0.0.0.0" : vb);
}

int CompareVersionStr(const std::string &a, const std::string &b)
{
    std::vector<long long> fa = versionFields(a), fb = versionFields(b);
    size_t n = std::max(fa.size(), fb.size());
    fa.resize(n, 0);
    fb.resize(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (fa[i] != fb[i])
            return fa[i] > fb[i] ? 1 : -1;
    return 0;
}

bool ShutdownWindows()
{
    return platform::powerOff();
}

void TrimWorkingSet()
{
    malloc_trim(0);
}

std::string KeyToText(int key)
{
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        return std::string(1, static_cast<char>(key));
    if (key >= 96 && key <= 105)
        return "Num " + std::to_string(key - 96);
    if (key >= 112 && key <= 123)
        return "F" + std::to_string(key - 111);
    for (const auto &k : namedKeys)
        if (k.key == key)
            return k.text;
    return {};
}

int TextToKey(const std::string &text)
{
    if (text.empty())
        return 0;
    for (int key = 1; key < 256; ++key)
        if (KeyToText(key) == text)
            return key;
    return 0;
}

std::string ShiftToText(int modifiers)
{
    std::string text;
    if (modifiers & 2)
        text += "Ctrl + ";
    if (modifiers & 1)
        text += "Alt + ";
    if (modifiers & 4)
        text += "Shift ";
    return text;
}

int TextToShift(const std::string &text)
{
    int modifiers = 0;
    if (text.find("Ctrl") != std::string::npos)
        modifiers += 2;
    if (text.find("Alt") != std::string::npos)
        modifiers += 1;
    if (text.find("Shift") != std::string::npos)
        modifiers += 4;
    return modifiers;
}

const std::vector<std::string> &UpdateServerTable()
{
    static const std::vector<std::string> servers(4);
    return servers;
}

} // namespace ferlio
