#pragma once

// Text encodings. The program keeps UTF-8 inside; a file that is not valid UTF-8 as a whole is
// read in the legacy code page of its language ("chs" CP936, "cht" CP950, others CP1252).
// Conversions never fail: bytes that the code page cannot map become U+FFFD. Thread-safe.

#include <string>
#include <string_view>

namespace platform {

bool isValidUtf8(std::string_view bytes);

// The iconv name of the legacy code page used for a language code.
const char *legacyCodePage(std::string_view languageCode);

std::string toUtf8(std::string_view bytes, const char *codePage);
// Characters the code page lacks become "?".
std::string fromUtf8(std::string_view utf8, const char *codePage);

// Whole-file decision: UTF-8 as it stands (without a BOM) when valid, else converted.
std::string decodeText(std::string_view bytes, const char *legacyCodePageName);

} // namespace platform
