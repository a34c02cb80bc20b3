#include "crashreport/core/message_table.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// One text from every group and both ends of the table catch a shifted index anywhere.
TEST(MessageTable, TextsStandAtTheirIndexes)
{
    const std::pair<int, std::string_view> cases[] = {
        {0, "Information."},
        {2, "Error."},
        {4, "An error has occurred during program execution.\r\nPlease read the following information for "
            "further details."},
        {25, "Go to the Support Page"},
        {26, "The application has encountered a problem. We are sorry for the inconvenience."},
        {36, "&Don't Send"},
        {37, "Application"},
        {56, "ID"},
        {80, "Build #"},
        {91, "Custom Information"},
        {92, "Address"},
        {104, "Class"},
        {105, "Memory Leak"},
        {109, "Count"},
        {110, "Send."},
        {122, "Disconnected."},
        {125, "&OK"},
        {126, "Handle"},
        {132, "Path"},
        {140, "Path"},
        {143, "Memory Dump"},
        {146, "These BUG is just closed.\r\nContact the program support to obtain an update."},
        {152, "Invalid modify request."},
        {153, ""},
        {156, "The application seems to be frozen."},
        {157, "Invalid email."},
        {158, ""},
        {-1, ""},
    };
    for (const auto &[index, text] : cases)
        EXPECT_EQ(DefaultMessageText(index), text) << index;
    for (int i = 0; i < kMessageCount; ++i)
        EXPECT_TRUE(i == 153 || !DefaultMessageText(i).empty()) << i;
}

TEST(MessageTable, GeneralItemsAndVariables)
{
    EXPECT_EQ(kGeneralItemLabels.front(), "Application|Start Date");
    EXPECT_EQ(kGeneralItemLabels[12], "Exception|ID");
    EXPECT_EQ(kGeneralItemLabels[19], "User|Privileges");
    EXPECT_EQ(kGeneralItemLabels.back(), "Custom Data|All");
    EXPECT_EQ(kVariableNames.front(), "_BugReport");
    EXPECT_EQ(kVariableNames.back(), "WinDir");
    for (auto name : kVariableNames)
        EXPECT_FALSE(name.empty());
}

} // namespace
} // namespace crashtrap
