/*
 * Turns version texts into padded texts whose plain text order follows the numbers, so that
 * CompareVersions can compare strings: "1.10" beats "1.9" because "00010" sorts after "00009".
 */
#include "crashreport/core/versions.h"

#include "crashreport/core/text_utils.h"

#include <vector>

namespace crashtrap {

namespace {

std::string padded(std::string_view number)
{
    std::string out(number);
    if (out.size() < 5)
        out.insert(0, 5 - out.size(), '0');
    return out;
}

} // namespace

std::string NormaliseVersion(std::string_view version)
{
    std::vector<std::string> parts;
    // Empty parts are kept so that later parts hold their place: "7..1" gives
    // "00007.00000.00001.00000".
    SplitText(version, ".", parts, false, true);
    while (parts.size() < 4)
        parts.emplace_back();
    std::string out;
    for (const std::string &part : parts) {
        if (!out.empty())
            out += '.';
        const auto blank = part.find(' ');
        if (blank == std::string::npos)
            out += padded(part);
        else
            out += padded(std::string_view(part).substr(0, blank)) + part.substr(blank);
    }
    return out;
}

bool CompareVersions(std::string_view a, std::string_view b)
{
    // The test is strict: "7.2" and "7.2.0" are equal once padded and give false.
    return NormaliseVersion(b) > NormaliseVersion(a);
}

} // namespace crashtrap
