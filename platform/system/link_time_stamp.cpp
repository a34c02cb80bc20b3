#include "platform/system/link_time_stamp.h"

#include <cstring>
#include <string_view>

namespace platform {
namespace {

// Split so that this file's own text is not a stamp; the build writes the digits after it.
#define FERLIO_LINK_TIME_MARKER                                                                              \
    "FERLIO-LINK-"                                                                                           \
    "TIME:"
constexpr std::string_view marker = FERLIO_LINK_TIME_MARKER;

__attribute__((used, section(".ferlio_linktime"))) const char stamp[kLinkTimeStampBytes] =
    FERLIO_LINK_TIME_MARKER;

} // namespace

std::time_t programLinkTime()
{
    // The bytes change after the compiler saw them: read them as memory, never as the constant.
    const char *bytes = stamp;
    asm("" : "+r"(bytes));
    if (std::memcmp(bytes, marker.data(), marker.size()) != 0)
        return 0;
    std::time_t seconds = 0;
    bool digits = false;
    for (std::size_t i = marker.size(); i < kLinkTimeStampBytes && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        seconds = seconds * 10 + (bytes[i] - '0');
        digits = true;
    }
    return digits ? seconds : 0;
}

} // namespace platform
