#include "crashreport/report/item_value.h"
#include "crashreport/report/log_item.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(LogItem, LayoutAlignsGroupsAndDropsEmptyOnes)
{
    TLogItem items(1);
    items.AddGroup("Application");
    items.AddItem("Start Date", "today");
    items.AddItem("Name", "Ferlio");
    items.AddGroup("User");
    items.AddItem("ID", "root", false);
    items.AddGroup("Exception");
    items.AddItem("Address", "0040A1B2", false);
    items.AddItem("Message", "line one: a\r\n\r\nline three\r\n");
    items.AddItem("ID", "1A2B");
    EXPECT_EQ(items.Text(), "Application:\r\n"
                            "------------------------\r\n"
                            "  1.1 Start Date: today\r\n"
                            "  1.2 Name      : Ferlio\r\n"
                            "\r\n"
                            "Exception:\r\n"
                            "--------------------------\r\n"
                            "  3.2 Message: line one:_a\r\n"
                            "               .\r\n"
                            "               line three\r\n"
                            "  3.3 ID     : 1A2B");
    EXPECT_EQ(items.CurrentGroup(), 3);
}

TEST(LogItem, EmptyTextWhenNothingIsShown)
{
    TLogItem items(8);
    items.AddGroup("Request");
    items.AddItem("Steps", "x", false);
    EXPECT_EQ(items.Text(), "");
    EXPECT_EQ(items.CurrentGroup(), 8);
}

TEST(ItemValue, EncodingTable)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain: text", "plain: text"},         // one line keeps ": "
        {"a: b\nc", "a:_b\r\n c"},              // lone LF normalised
        {"a\r\r\nb", "a\r\n .\r\n b"},          // lone CR normalised, empty line as "."
        {"a\r\n   \r\nb\r\n", "a\r\n .\r\n b"}, // blank line, last line break dropped
    };
    for (const auto &[value, encoded] : cases) {
        EXPECT_EQ(EncodeItemValue(value), encoded) << value;
    }
    EXPECT_EQ(DecodeItemValue(SplitCrLfLines("a:_b\r\n   .\r\n   c: d ")), "a: b\r\n\r\nc: d");
}

} // namespace
} // namespace crashtrap
