#pragma once

// Text helpers of the crash reporter. Texts are UTF-8 std::strings; "blank" means a space or a control
// character (code 0 to 32), as the trimming of the reporter's texts has always meant.
// Pure functions, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

std::string_view TrimBlanks(std::string_view text);
bool CompareTextNoCase(std::string_view a, std::string_view b); // ASCII letters only
std::string UpperCase(std::string_view text);                   // ASCII letters only
std::string LowerCase(std::string_view text);                   // ASCII letters only

// Appends the items of `text` split at any of `delimiters` to `list`. With `trim`, blanks around the
// whole text and around every item go; empty items are kept only with `keepEmpty`.
void SplitText(std::string_view text, std::string_view delimiters, std::vector<std::string> &list, bool trim,
               bool keepEmpty);
// The second form: leading delimiters skipped, items always trimmed, empty items dropped.
void SplitTextSkipLeading(std::string_view text, std::string_view delimiters, std::vector<std::string> &list);

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

bool IsValidUtf8(std::string_view text);
// Valid UTF-8 stays as it is; any other text is taken as Windows-1252 and converted.
std::string ToUtf8(std::string_view text);
// UTF-16 code units to UTF-8; a surrogate pair becomes one 4-byte sequence, a lone surrogate U+FFFD.
std::string ToUtf8(std::u16string_view text);

} // namespace crashtrap
