#pragma once

// Line lists as the program's text files hold them: read with any of CR LF, LF or a lone CR as
// the line end, written with CR LF.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> splitLines(std::string_view text);
// Each line followed by CR LF.
std::string joinLines(const std::vector<std::string> &lines);

} // namespace platform
