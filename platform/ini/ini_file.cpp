#include "platform/ini/ini_file.h"

#include "platform/diag/problem_log.h"
#include "platform/fs/files.h"
#include "platform/text/ascii_text.h"
#include "platform/text/code_page.h"
#include "platform/text/line_list.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_map>

namespace platform {
namespace {

constexpr std::uintmax_t maxIniBytes = 16u << 20;

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The section name of a header line, or false when the line is none.
bool headerName(std::string_view line, std::string_view &name)
{
    line = platform::trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = platform::trim(line.substr(1, close - 1));
    return true;
}

bool keyValue(std::string_view line, std::string_view &key, std::string_view &value)
{
    std::string_view t = platform::trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = platform::trim(t.substr(0, eq));
    value = platform::trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// Reading trims blanks and drops one pair of matching quotes, so a value that would lose either is
// written in quotes.
std::string storedValue(std::string_view value)
{
    bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (quoted || platform::trim(value).size() != value.size())
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

bool looksBinary(std::string_view bytes)
{
    return bytes.find('\0') != std::string_view::npos;
}

} // namespace

IniFile::IniFile(std::string path, const char *legacyCodePageName) : path_(std::move(path))
{
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0)
        return; // missing: empty and writable
    auto bytes = readFile(path_, maxIniBytes);
    if (!bytes || looksBinary(*bytes)) {
        usable_ = false;
        logProblem("IniFile(" + path_ + "): not a readable settings file, using defaults");
        return;
    }
    lines_ = splitLines(decodeText(*bytes, legacyCodePageName));
}

struct IniFile::Index {
    struct Section {
        int header;
        std::unordered_map<std::string, int> keys; // folded key -> its first line
        std::vector<int> firstKeys;                // those lines in file order
    };
    std::vector<Section> sections;                     // every header, in file order
    std::unordered_map<std::string, int> firstHeaders; // folded name -> its first header line

    const Section &at(int header) const
    {
        auto found = std::lower_bound(sections.begin(), sections.end(), header,
                                      [](const Section &s, int line) { return s.header < line; });
        return *found;
    }
};

const IniFile::Index &IniFile::index() const
{
    if (index_)
        return *index_;
    auto index = std::make_shared<Index>();
    std::string_view name, k, v;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const int line = static_cast<int>(i);
        if (headerName(lines_[i], name)) {
            index->sections.push_back({line, {}, {}});
            index->firstHeaders.try_emplace(lowerAscii(name), line);
        } else if (!index->sections.empty() && keyValue(lines_[i], k, v)) {
            auto &section = index->sections.back();
            if (section.keys.try_emplace(lowerAscii(k), line).second)
                section.firstKeys.push_back(line);
        }
    }
    index_ = std::move(index);
    return *index_;
}

int IniFile::findSection(std::string_view section) const
{
    const auto &headers = index().firstHeaders;
    auto found = headers.find(lowerAscii(platform::trim(section)));
    return found == headers.end() ? -1 : found->second;
}

int IniFile::sectionEnd(int header) const
{
    const auto &sections = index().sections;
    auto next = std::upper_bound(sections.begin(), sections.end(), header,
                                 [](int line, const Index::Section &s) { return line < s.header; });
    return next == sections.end() ? static_cast<int>(lines_.size()) : next->header;
}

int IniFile::findKey(int header, std::string_view key) const
{
    if (header < 0)
        return -1;
    const auto &keys = index().at(header).keys;
    auto found = keys.find(lowerAscii(platform::trim(key)));
    return found == keys.end() ? -1 : found->second;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const
{
    int line = findKey(findSection(section), key);
    if (line < 0)
        return std::string(def);
    std::string_view k, v;
    keyValue(lines_[line], k, v);
    return std::string(v);
}

std::optional<int> parseIniInteger(std::string_view text)
{
    std::string_view s = platform::trim(text);
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    if (s.front() == '-' || s.front() == '+') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    // Unsigned parsing: a second sign ("--5") is not a number.
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size() || value > 0xFFFFFFFFULL)
        return std::nullopt;
    const auto magnitude = static_cast<long long>(value);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const
{
    return parseIniInteger(readString(section, key)).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const
{
    const int missing = 0x7FFFFFF3;
    int value = readInteger(section, key, missing);
    return value == missing ? def : value != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const
{
    std::string text = readString(section, key);
    std::string_view s = platform::trim(text);
    if (s.empty())
        return def;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return def;
    return value;
}

bool IniFile::sectionExists(std::string_view section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const
{
    return findKey(findSection(section), key) >= 0;
}

std::vector<std::string> IniFile::readSections() const
{
    std::vector<std::string> names;
    std::string_view name;
    for (const auto &line : lines_) {
        if (!headerName(line, name))
            continue;
        bool seen = false;
        for (const auto &n : names)
            seen = seen || sameName(n, name);
        if (!seen)
            names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> IniFile::readSection(std::string_view section) const
{
    std::vector<std::string> keys;
    for (const auto &entry : readSectionValues(section))
        keys.push_back(entry.substr(0, entry.find('=')));
    return keys;
}

std::vector<std::string> IniFile::readSectionValues(std::string_view section) const
{
    std::vector<std::string> entries;
    int header = findSection(section);
    if (header < 0)
        return entries;
    std::string_view k, v;
    for (int line : index().at(header).firstKeys) {
        keyValue(lines_[line], k, v);
        entries.push_back(std::string(k) + "=" + std::string(v));
    }
    return entries;
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!usable_) {
        logProblem("IniFile(" + path_ + "): write refused, the file could not be read");
        return false;
    }
    std::string line = std::string(platform::trim(key)) + "=" + storedValue(value);
    int header = findSection(section);
    if (header < 0) {
        lines_.push_back("[" + std::string(platform::trim(section)) + "]");
        lines_.push_back(line);
        changed();
        return save();
    }
    int existing = findKey(header, key);
    if (existing >= 0) {
        std::string_view k, v;
        keyValue(lines_[existing], k, v);
        // Same key name on the same line: the index still holds, which keeps a batch of saved
        // settings from rebuilding it for every key.
        lines_[existing] = std::string(k) + "=" + storedValue(value);
        return save();
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    int at = sectionEnd(header);
    while (at > header + 1 && platform::trim(lines_[at - 1]).empty())
        --at;
    lines_.insert(lines_.begin() + at, line);
    changed();
    return save();
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    return writeString(section, key, value ? "1" : "0");
}

bool IniFile::writeFloat(std::string_view section, std::string_view key, double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return writeString(section, key, std::string_view(buffer, end - buffer));
}

bool IniFile::deleteKey(std::string_view section, std::string_view key)
{
    int line = findKey(findSection(section), key);
    if (line < 0)
        return true;
    if (!usable_)
        return false;
    lines_.erase(lines_.begin() + line);
    changed();
    return save();
}

bool IniFile::eraseSection(std::string_view section)
{
    int header = findSection(section);
    if (header < 0)
        return true;
    if (!usable_)
        return false;
    lines_.erase(lines_.begin() + header, lines_.begin() + sectionEnd(header));
    changed();
    return save();
}

bool IniFile::endBatch()
{
    if (batchDepth_ > 0)
        --batchDepth_;
    if (batchDepth_ > 0 || !dirty_)
        return true;
    return save();
}

bool IniFile::save()
{
    if (batchDepth_ > 0) {
        dirty_ = true;
        return true;
    }
    dirty_ = false;
    return writeFileAtomically(path_, joinLines(lines_));
}

} // namespace platform
