/*
 * Checks the version comparison and the text helpers for splitting, replacing and conversion to
 * UTF-8. Most cases sit in tables of inputs and expected results.
 */
#include "crashreport/core/text_utils.h"
#include "crashreport/core/versions.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// Normalising pads each number to five digits and fills up to four parts, so plain text order
// equals numeric order: 00007.00002 sorts before 00007.00010, which makes 7.10 newer than 7.2.32.
// CompareVersions is true only if b is greater; equal versions give false.
TEST(CompareVersions, Cases)
{
    EXPECT_EQ(NormaliseVersion("7.2.32"), "00007.00002.00032.00000");
    EXPECT_EQ(NormaliseVersion("1.0 beta"), "00001.00000 beta.00000.00000");
    struct Case {
        const char *a, *b;
        bool bGreater;
    };
    const Case cases[] = {
        {"7.2.32", "7.2.32", false}, {"7.2.32", "7.10", true}, {"7.10", "7.2.32", false},
        {"1", "1.0.0.1", true},      {"", "0.0.0.1", true},    {"2.0", "10.0", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.bGreater) << c.a << " vs " << c.b;
}

TEST(SplitText, BothForms)
{
    struct Case {
        const char *text;
        bool trim, keepEmpty;
        std::vector<std::string> items;
    };
    // Each character of ",;" separates on its own. An empty text gives no item, even when empty
    // items are kept.
    const Case cases[] = {
        {" a, b ,,c ", true, false, {"a", "b", "c"}},
        {" a, b ,,c ", true, true, {"a", "b", "", "c"}},
        {" a, b ,,c ", false, true, {" a", " b ", "", "c "}},
        {"a;b,c", false, false, {"a", "b", "c"}},
        {"", false, true, {}},
    };
    for (const auto &c : cases) {
        // The list starts with an entry because SplitText must append to it and not clear it.
        std::vector<std::string> list {"kept"};
        SplitText(c.text, ",;", list, c.trim, c.keepEmpty);
        std::vector<std::string> expected {"kept"};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(list, expected) << c.text;
    }
    std::vector<std::string> list;
    SplitTextSkipLeading(",, a ,, b", ",", list);
    EXPECT_EQ(list, (std::vector<std::string> {"a", "b"}));
}

TEST(ReplaceAll, Cases)
{
    EXPECT_EQ(ReplaceAll("a: b: c", ": ", ":_"), "a:_b:_c");
    // The search has to go on behind the inserted text; rescanning it would find a new "a" each
    // time and never end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    // An empty pattern leaves the text unchanged.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(ToUtf8, CharactersBeyondTheBasicPlaneStayValid)
{
    // U+1F600 and U+20000 as UTF-16 surrogate pairs become 4-byte sequences.
    EXPECT_EQ(ToUtf8(std::u16string(u"a\U0001F600\U00020000")), "a\xF0\x9F\x98\x80\xF0\xA0\x80\x80");
    EXPECT_EQ(ToUtf8(std::u16string(u"\u00e9\u4e2d")), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD"); // lone surrogate
    // UTF-8 input stays as it is, legacy bytes are taken as Windows-1252.
    EXPECT_EQ(ToUtf8("\xF0\x9F\x98\x80 ok"), "\xF0\x9F\x98\x80 ok");
    // The byte E9 before a blank is not valid UTF-8, so the text is read as Windows-1252, where 80
    // is the euro sign.
    EXPECT_EQ(ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // an encoded surrogate half
    // A three-byte sequence cut off after two bytes.
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));
}

} // namespace
} // namespace crashtrap
