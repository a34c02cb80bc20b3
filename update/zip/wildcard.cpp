#include "update/zip/wildcard.h"

namespace ferlio {

namespace {

// Matches one set at the start of pattern ("[...]") against c; sets length to the set's size.
bool matchSet(std::string_view pattern, char c, std::size_t &length)
{
    std::size_t i = 1;
    const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negate)
        ++i;
    bool found = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        const char low = pattern[i];
        char high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 2;
        }
        found = found || (c >= low && c <= high);
        ++i;
    }
    length = i < pattern.size() ? i + 1 : pattern.size();
    return found != negate;
}

} // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        std::size_t setLength = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starT = t;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '[' && matchSet(pattern.substr(p), text[t], setLength)) {
            p += setLength;
            ++t;
            continue;
        }
        if (p < pattern.size() && pattern[p] != '[' && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
            continue;
        }
        if (starP == std::string_view::npos)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace ferlio
