/*
 * Byte-wise text helpers and conversions to UTF-8. Case and blank handling touch ASCII only and
 * ignore the locale, so multi-byte UTF-8 characters pass through unharmed. Both conversions build
 * their output through one code point encoder; the one for bytes first validates and leaves text
 * that is already UTF-8 alone.
 */
#include "crashreport/core/text_utils.h"

#include <cstdint>

namespace crashtrap {

namespace {

bool isBlank(char c)
{
    // Control characters, including NUL, tab and line ends, count as blanks. Without the cast,
    // bytes from 0x80 up would be negative where char is signed, and trimming would eat UTF-8
    // characters.
    return static_cast<unsigned char>(c) <= ' ';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The caller must pass a valid code point, since surrogates and values above 0x10FFFF are not
// checked here. Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendCodePoint(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves undefined map to themselves.
constexpr std::uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// The result is a view into the caller's text and lives no longer than it.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool CompareTextNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lowerAscii(c);
    return out;
}

// Appends to the list without clearing it. Each character of the delimiters separates on its own.
// With keepEmpty, "a,,b" gives "a", "" and "b", and a delimiter at the end adds one more empty
// item; an empty text adds nothing even then.
void SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string> &list, bool trim,
               bool keepEmpty)
{
    if (trim)
        text = TrimBlanks(text);
    if (text.empty())
        return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(delimiters, start);
        // At the last item the count is npos, which substr takes as the rest of the text.
        std::string_view item = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (trim)
            item = TrimBlanks(item);
        if (!item.empty() || keepEmpty)
            list.emplace_back(item);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
}

void SplitTextSkipLeading(std::string_view text, std::string_view delimiters, std::vector<std::string> &list)
{
    const std::size_t first = text.find_first_not_of(delimiters);
    if (first != std::string_view::npos)
        SplitText(text.substr(first), delimiters, list, true, false);
}

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement)
{
    // An empty search text would match at every position without moving on, and the loop would
    // never end.
    if (search.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // The search goes on behind the hit in the source text, so a replacement that contains the
    // search text is not replaced again: "aaa" with "aa" to "b" gives "ba".
    for (std::size_t hit; (hit = text.find(search, pos)) != std::string_view::npos;
         pos = hit + search.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(replacement);
    }
    out.append(text.substr(pos));
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Lead bytes C0 and C1 are left out above because they could only encode values below
            // 0x80 in two bytes.
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte, at i + extra, must lie inside the text; this keeps the loop
        // below from reading past the end.
        if (i + static_cast<std::size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Refuses values written longer than needed, such as E0 80 80 for 0, values beyond
        // Unicode's last code point, and surrogates, which UTF-8 may not carry.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The text is judged as a whole: one invalid sequence makes every byte count as Windows-1252, so
// valid multi-byte characters beside it are converted byte by byte too.
std::string ToUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Only 0x80 to 0x9F need the table; the other bytes equal their code points. Byte 0x80
        // becomes U+20AC, byte 0xE9 becomes U+00E9.
        appendCodePoint(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    // Enough for any input: one unit gives at most three bytes, and a pair of units gives four.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins the ten low bits of each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of i skips the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner becomes the replacement character, so the output
            // stays valid UTF-8.
            cp = 0xFFFD;
        }
        appendCodePoint(out, cp);
    }
    return out;
}

} // namespace crashtrap
