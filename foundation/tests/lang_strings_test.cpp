#include "foundation/lang_strings.h"

#include <gtest/gtest.h>

namespace ferlio {
namespace {

TEST(LangStrings, EnglishDefaultsAndRange)
{
    ResetLangStringsForTesting();
    EXPECT_EQ(LangStrings(1), "Question");
    EXPECT_EQ(LangStrings(8), "Start Record");
    EXPECT_EQ(LangStrings(56), "Really Delete \"%s\" ?");
    EXPECT_EQ(LangStrings(100), "Recording");
    EXPECT_EQ(LangStrings(145), "Manually update data");
    for (int n : {0, -1, 146, 100000})
        EXPECT_EQ(LangStrings(n), "") << n;
    for (int n = 1; n <= kLangStringCount; ++n)
        EXPECT_FALSE(LangStrings(n).empty()) << n;
}

} // namespace
} // namespace ferlio
