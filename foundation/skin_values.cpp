#include "foundation/skin_values.h"

#include <charconv>
#include <string>
#include <vector>

namespace ferlio {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The comma-separated integers of text, count of them at most; bad ones are 0.
std::vector<long long> integers(std::string_view text, size_t count)
{
    std::vector<long long> values(count, 0);
    for (size_t i = 0; i < count && !text.empty(); ++i) {
        const size_t comma = text.find(',');
        const std::string_view field = trimmed(text.substr(0, comma));
        long long value = 0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        if (result.ec == std::errc() && result.ptr == field.data() + field.size())
            values[i] = value;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return values;
}

} // namespace

SkinRect StrToRect(std::string_view text)
{
    auto values = integers(text, 4);
    for (auto &value : values) {
        if (value < -32767 || value > 32767)
            value = 0;
    }
    return SkinRect {int(values[0]), int(values[1]), int(values[2]), int(values[3])};
}

QColor RGBStrToColor(std::string_view text)
{
    const auto values = integers(text, 3);
    const auto byte = [](long long v) { return int(((v % 256) + 256) % 256); };
    return QColor(byte(values[0]), byte(values[1]), byte(values[2]));
}

} // namespace ferlio
