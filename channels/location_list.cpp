#include "channels/location_list.h"

namespace ferlio {

void SplitList(std::string_view text, std::vector<std::string> &list)
{
    list.clear();
    if (text.empty())
        return;
    for (size_t bar = text.find("||"); bar != std::string_view::npos; bar = text.find("||")) {
        list.emplace_back(text.substr(0, bar));
        text.remove_prefix(bar + 2);
    }
    list.emplace_back(text);
}

std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> list;
    SplitList(text, list);
    return list;
}

std::string JoinList(const std::vector<std::string> &list)
{
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += "||";
        out += list[i];
    }
    return out;
}

} // namespace ferlio
