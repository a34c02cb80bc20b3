#include "foundation/skin_values.h"

#include "platform/text/ascii_text.h"

#include <charconv>
#include <string>
#include <vector>

namespace ferlio {

namespace {

// The comma-separated integers of text, count of them at most; bad ones are 0. good tells
// whether text held exactly count good integers.
std::vector<long long> integers(std::string_view text, size_t count, bool &good)
{
    std::vector<long long> values(count, 0);
    size_t read = 0;
    good = true;
    for (size_t i = 0; i < count && !text.empty(); ++i) {
        const size_t comma = text.find(',');
        const std::string_view field = platform::trim(text.substr(0, comma));
        long long value = 0;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        if (result.ec == std::errc() && result.ptr == field.data() + field.size())
            values[i] = value;
        else
            good = false;
        ++read;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
        if (i + 1 == count)
            good = false; // more fields than expected
    }
    if (read != count)
        good = false;
    return values;
}

} // namespace

SkinRect StrToRect(std::string_view text, bool *clean)
{
    bool good = true;
    auto values = integers(text, 4, good);
    for (auto &value : values) {
        if (value < -32767 || value > 32767) {
            value = 0;
            good = false;
        }
    }
    if (clean)
        *clean = good;
    return SkinRect {int(values[0]), int(values[1]), int(values[2]), int(values[3])};
}

QColor RGBStrToColor(std::string_view text, bool *clean)
{
    bool good = true;
    const auto values = integers(text, 3, good);
    for (const long long value : values)
        good = good && value >= 0 && value <= 255;
    if (clean)
        *clean = good;
    const auto byte = [](long long v) { return int(((v % 256) + 256) % 256); };
    return QColor(byte(values[0]), byte(values[1]), byte(values[2]));
}

} // namespace ferlio
