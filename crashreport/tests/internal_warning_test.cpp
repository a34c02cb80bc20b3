/*
 * Feeds warnings to a TInternalWarnings whose two callbacks only collect what they get, so the log
 * line and the box can be compared as text. A new object serves each case, which keeps the counts
 * at one line and at most one box. The remaining test checks the static failure texts, which need
 * no object.
 */
#include "crashreport/core/internal_warning.h"

#include <gtest/gtest.h>

#include <vector>

namespace crashtrap {
namespace {

TEST(InternalWarningTest, LineIsWrittenAndDeliveryCodesShowABoxWhileProgressIsUp)
{
    // Codes 5 and 9 give a box while their neighbours 4 and 10 give none; 7 lies between them but
    // has no progress up, so it stays silent too.
    struct Case {
        int code;
        bool progress;
        bool box;
    } cases[] = {{4, true, false}, {5, true, true}, {9, true, true}, {10, true, false}, {7, false, false}};
    for (const auto &c : cases) {
        std::vector<std::string> lines, boxes;
        TInternalWarnings warnings(
            [&](const std::string &l) { lines.push_back(l); },
            [&](const std::string &t, const std::string &caption) { boxes.push_back(caption + "|" + t); });
        warnings.Warn(c.code, "SMTP", 0x401000, "No answer", c.progress);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "[WARNING] - Code: SMTP - Address: 0000000000401000 - Message: \"No answer\"");
        EXPECT_EQ(boxes.size(), c.box ? 1u : 0u) << c.code;
        if (c.box)
            EXPECT_EQ(boxes[0], "Error.|No answer");
        EXPECT_EQ(warnings.LastCode(), c.code);
        EXPECT_EQ(warnings.LastText(), "No answer");
    }
}

TEST(InternalWarningTest, GeneralFailureTexts)
{
    EXPECT_EQ(TInternalWarnings::GeneralFailureText("Web", "EInOutError", "Disk full"),
              "[EInOutError] Disk full");
    // With no class name and an empty message, the text falls back to the name of the failed part.
    EXPECT_EQ(TInternalWarnings::GeneralFailureText("Web", nullptr, ""), "General 'Web' error.");
}

} // namespace
} // namespace crashtrap
