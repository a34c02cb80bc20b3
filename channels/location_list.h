#pragma once

// A channel's stream locations are one text joined by "||". An empty text is an empty list; a text
// ending in "||" has an empty last entry.

#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

void SplitList(std::string_view text, std::vector<std::string> &list);
std::vector<std::string> SplitList(std::string_view text);
std::string JoinList(const std::vector<std::string> &list);

} // namespace ferlio
