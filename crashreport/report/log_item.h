#pragma once

// TLogItem builds the numbered label-and-value part of a report: groups with a title over a dash line,
// and items "  g.i Label: value" whose item numbers count every item added, shown or not. Text()
// applies the final layout: groups without a shown item disappear, the ": " of one group stand in one
// column (continuation lines of a value line up under it), and each dash line is as long as the widest
// line of its group. One object belongs to one thread.

#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

class TLogItem {
public:
    explicit TLogItem(int firstGroup);

    void AddGroup(std::string_view title);
    void AddItem(std::string_view label, std::string_view value, bool show = true);
    std::string Text() const;

    int CurrentGroup() const { return group_; }

private:
    struct Item {
        std::string head;  // "  g.i Label"
        std::string value; // encoded
    };
    struct Group {
        std::string title;
        std::vector<Item> items;
    };

    int group_;
    int item_ = 0;
    std::vector<Group> groups_;
};

} // namespace crashtrap
