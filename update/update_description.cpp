#include "update/update_description.h"

#include "platform/text/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ferlio {
namespace {

} // namespace

TUpdateDescription::TUpdateDescription(std::string_view text)
{
    std::string section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = platform::trim(text.substr(0, end), " \t\r\n");
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = platform::lowerAscii(platform::trim(line.substr(1, line.size() - 2), " \t\r\n"));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == ';' || equals == std::string_view::npos || equals == 0)
            continue;
        std::string key = platform::lowerAscii(platform::trim(line.substr(0, equals), " \t\r\n"));
        if (!find(section, key))
            values_.push_back(
                {section, std::move(key), std::string(platform::trim(line.substr(equals + 1), " \t\r\n"))});
    }
}

const TUpdateDescription::Value *TUpdateDescription::find(std::string_view section,
                                                          std::string_view key) const
{
    const std::string s = platform::lowerAscii(section), k = platform::lowerAscii(key);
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
    const std::string s = platform::lowerAscii(section);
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
