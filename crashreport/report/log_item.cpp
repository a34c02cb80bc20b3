#include "crashreport/report/log_item.h"

#include "crashreport/report/item_value.h"

#include <algorithm>

namespace crashtrap {

TLogItem::TLogItem(int firstGroup) : group_(firstGroup - 1) {}

void TLogItem::AddGroup(std::string_view title)
{
    groups_.push_back({std::string(title), {}});
    ++group_;
    item_ = 0;
}

void TLogItem::AddItem(std::string_view label, std::string_view value, bool show)
{
    ++item_;
    if (!show || groups_.empty())
        return;
    groups_.back().items.push_back(
        {"  " + std::to_string(group_) + "." + std::to_string(item_) + " " + std::string(label),
         EncodeItemValue(value)});
}

std::string TLogItem::Text() const
{
    std::string out;
    for (const Group &group : groups_) {
        if (group.items.empty())
            continue;
        std::size_t column = 0;
        for (const Item &item : group.items)
            column = std::max(column, item.head.size());
        const std::string continuation(column + 1, ' '); // the encoded line brings one more blank

        std::string body;
        std::size_t widest = group.title.size() + 1;
        for (const Item &item : group.items) {
            std::string line = item.head + std::string(column - item.head.size(), ' ') + ": ";
            bool first = true;
            for (std::string_view part : SplitCrLfLines(item.value)) {
                std::string text = first ? line + std::string(part) : continuation + std::string(part);
                widest = std::max(widest, text.size());
                body += "\r\n" + text;
                first = false;
            }
        }
        if (!out.empty())
            out += "\r\n\r\n";
        out += group.title + ":\r\n" + std::string(widest, '-') + body;
    }
    return out;
}

} // namespace crashtrap
