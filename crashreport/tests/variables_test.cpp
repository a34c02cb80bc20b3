/*
 * Checks how %Name% references in a text are replaced and how single variables are looked up.
 * Names are matched without regard to case, and report variables hide environment variables of the
 * same name. The environment belongs to the whole process, so the tests that set variables remove
 * them again at the end.
 */
#include "crashreport/core/variables.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace crashtrap {
namespace {

TEST(ExpandVariables, References)
{
    ::setenv("TMPDIR", "/tmp/ct-temp", 1);
    ::setenv("CT_TEST_VALUE", "v%CT_TEST_VALUE%", 1);
    ::unsetenv("CT_UNKNOWN_NAME");
    // CT_TEST_VALUE contains a reference to itself, so a second pass would show up as
    // "vv%CT_TEST_VALUE%".
    const std::pair<std::string, std::string> cases[] = {
        {"%Temp%\\x", "/tmp/ct-temp\\x"}, // a Windows name
        {"%TEMP%/x", "/tmp/ct-temp/x"},
        {"a%CT_UNKNOWN_NAME%b", "ab"},           // unknown: empty
        {"100% sure", "100% sure"},              // a lone percent sign
        {"%a b%", "%a b%"},                      // a blank in the name
        {"%ct_test_value%", "v%CT_TEST_VALUE%"}, // case-insensitive, no re-expansion
        {"%CT_TEST_VALUE%%CT_TEST_VALUE%", "v%CT_TEST_VALUE%v%CT_TEST_VALUE%"},
        {"end%", "end%"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ExpandVariables(text), expected) << text;
    ::unsetenv("CT_TEST_VALUE");
    ::unsetenv("TMPDIR");
}

TEST(ExpandVariables, ReportVariablesComeFirst)
{
    ::setenv("_ExceptMsg", "from the environment", 1);
    SetReportVariable("_ExceptMsg", "Access violation.");
    EXPECT_EQ(ExpandVariables("Error: %_EXCEPTMSG%"), "Error: Access violation.");
    // Clearing uncovers the environment value, which was hidden and not overwritten.
    ClearReportVariables();
    EXPECT_EQ(GetVariable("_ExceptMsg"), "from the environment");
    ::unsetenv("_ExceptMsg");
}

TEST(GetVariable, DateTimeAndCurrentFolder)
{
    // Date and time change between runs, so only their lengths are fixed.
    EXPECT_EQ(GetVariable("Date").size(), 10u);
    EXPECT_EQ(GetVariable("time").size(), 8u);
    char dir[4096];
    ASSERT_NE(getcwd(dir, sizeof dir), nullptr);
    EXPECT_EQ(GetVariable("CD"), dir);
    EXPECT_FALSE(GetVariable("UserName").empty());
}

} // namespace
} // namespace crashtrap
