#include "platform/text/code_page.h"
#include "platform/text/line_list.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, Utf8Validity)
{
    struct Case {
        const char *bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x8E\xB5", true},      // beyond U+FFFF
        {"caf\xE9", false},              // CP1252
        {"\xC0\xAF", false},             // overlong
        {"\xED\xA0\x80", false},         // surrogate
        {"\xE4\xB8", false},             // cut short
        {"\xD6\xD0\xCE\xC4", false},     // GBK
        // Long ASCII runs go eight bytes at a time; what follows one is still checked.
        {"0123456789abcdef caf\xC3\xA9 0123456789abcdef", true},
        {"0123456\xE4\xB8\xAD" "0123456789abcdef", true}, // across a word's end
        {"0123456789abcdef caf\xE9 0123456789abcdef", false},
        {"0123456789abcdef\xE4\xB8", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(CodePage, DecodesLegacyFilesWhole)
{
    EXPECT_EQ(platform::decodeText("\xD6\xD0\xCE\xC4", platform::legacyCodePage("chs")), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(platform::decodeText("caf\xE9", platform::legacyCodePage("eng")), "caf\xC3\xA9");
    EXPECT_EQ(platform::decodeText("\xEF\xBB\xBFok", "CP1252"), "ok");
    EXPECT_EQ(platform::fromUtf8("\xE4\xB8\xAD", "CP936"), "\xD6\xD0");
}

TEST(LineList, EveryLineEnd)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::splitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(platform::splitLines("a\r\n\r\n"), (V{"a", ""}));
    EXPECT_EQ(platform::splitLines(""), V{});
    EXPECT_EQ(platform::joinLines({"a", "b"}), "a\r\nb\r\n");
}

} // namespace
