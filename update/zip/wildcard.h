#pragma once

// File-name patterns: '*' any run, '?' one character, "[a-z]" a set with ranges, "[!x]" or "[^x]"
// its complement. Case-sensitive; callers lower-case both sides.

#include <string_view>

namespace ferlio {

bool WildcardMatch(std::string_view pattern, std::string_view text);

} // namespace ferlio
