#include "platform/system/section_stamp.h"

namespace platform {

std::optional<std::string_view> stampText(const char *bytes, std::size_t size, std::string_view marker)
{
    asm("" : "+r"(bytes));
    const std::string_view stamp(bytes, size);
    if (stamp.substr(0, marker.size()) != marker)
        return std::nullopt;
    const std::string_view text = stamp.substr(marker.size());
    return text.substr(0, text.find('\0'));
}

} // namespace platform
