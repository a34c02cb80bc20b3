#pragma once

// Version texts such as "7.2.32" compared part by part: each part's number is padded with "0" to five
// digits (a part holding a blank pads only the number before the blank and keeps the rest), missing
// parts up to four are added as "00000", and the results are compared as texts. Parts of more than
// five digits therefore compare by their text. Pure functions, any thread.

#include <string>
#include <string_view>

namespace crashtrap {

// "7.2.32" gives "00007.00002.00032.00000".
std::string NormaliseVersion(std::string_view version);
// True when b is greater than a.
bool CompareVersions(std::string_view a, std::string_view b);

} // namespace crashtrap
