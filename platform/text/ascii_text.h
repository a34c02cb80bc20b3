#pragma once

// Letter case and blanks of byte strings, ASCII only: bytes of 0x80 and above (UTF-8 sequences) stay
// as they are, whatever the C locale says. For names, keys and protocol words; texts that users
// type in other scripts need Unicode folding (QString::toLower). Any thread.

#include <string>
#include <string_view>

namespace platform {

// A-Z turned into a-z; every other byte unchanged.
std::string lowerAscii(std::string_view text);

// text without the leading and trailing bytes that occur in blanks; always a part of text (an
// empty one at its end when it is all blanks).
std::string_view trim(std::string_view text, std::string_view blanks = " \t");

// text without leading and trailing spaces and control characters (bytes up to ' '); a part of text.
std::string_view trimControls(std::string_view text);

} // namespace platform
