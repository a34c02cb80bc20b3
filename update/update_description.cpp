#include "update/update_description.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ferlio {
namespace {

std::string_view trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

TUpdateDescription::TUpdateDescription(std::string_view text)
{
    std::string section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = lower(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == ';' || equals == std::string_view::npos || equals == 0)
            continue;
        std::string key = lower(trim(line.substr(0, equals)));
        if (!find(section, key))
            values_.push_back({section, std::move(key), std::string(trim(line.substr(equals + 1)))});
    }
}

const TUpdateDescription::Value *TUpdateDescription::find(std::string_view section,
                                                          std::string_view key) const
{
    const std::string s = lower(section), k = lower(key);
    for (const Value &value : values_)
        if (value.section == s && value.key == k)
            return &value;
    return nullptr;
}

std::string TUpdateDescription::ReadString(std::string_view section, std::string_view key,
                                           const std::string &def) const
{
    const Value *value = find(section, key);
    return value ? value->value : def;
}

int TUpdateDescription::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    const Value *value = find(section, key);
    if (!value)
        return def;
    const std::string &text = value->value;
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? number : def;
}

std::vector<int> TUpdateDescription::NumberedKeys(std::string_view section, int last) const
{
    const std::string s = lower(section);
    std::vector<int> numbers;
    for (const Value &value : values_) {
        int number = 0;
        const auto [end, error] =
            std::from_chars(value.key.data(), value.key.data() + value.key.size(), number);
        if (value.section == s && error == std::errc() && end == value.key.data() + value.key.size() &&
            number >= 1 && number <= last && std::to_string(number) == value.key)
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace ferlio
