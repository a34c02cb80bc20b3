#include "platform/system/link_time_stamp.h"

#include "platform/system/section_stamp.h"

namespace platform {
namespace {

// The build writes the digits after the marker.
FERLIO_SECTION_STAMP(".ferlio_linktime", kLinkTimeStampBytes, "FERLIO-LINK-", "TIME:", "");

} // namespace

std::time_t programLinkTime()
{
    const std::string_view text = stampText(stamp, sizeof stamp, marker).value_or("");
    std::time_t seconds = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        seconds = seconds * 10 + (text[i] - '0');
    return i > 0 ? seconds : 0;
}

} // namespace platform
