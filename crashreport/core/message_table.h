#pragma once

// The crash reporter's built-in texts: 158 message texts indexed 0 to 157 (every options object copies
// them and may replace them; what users see is fetched by index and has its %-variables expanded),
// the 48 labels of the report's General items in the order of the 48 show-option bits
// ("group|item"), and the names of the 26 documented variables. Constant tables, any thread.

#include <array>
#include <string_view>

namespace crashtrap {

constexpr int kMessageCount = 158;
constexpr int kGeneralItemCount = 48;
constexpr int kVariableCount = 26;

// Empty for an index out of range.
std::string_view DefaultMessageText(int index);

extern const std::array<std::string_view, kGeneralItemCount> kGeneralItemLabels;
extern const std::array<std::string_view, kVariableCount> kVariableNames;

} // namespace crashtrap
