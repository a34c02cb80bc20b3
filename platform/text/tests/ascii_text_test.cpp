#include "platform/text/ascii_text.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

TEST(AsciiText, LowerFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(platform::lowerAscii("MiXeD 09 @[`{"), "mixed 09 @[`{");
    // UTF-8 and Latin-1 bytes stay, also under a locale whose tolower() would touch them.
    const std::string bytes = "\xC3\x89T\xC3\x89 \xC9";
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(platform::lowerAscii(bytes), "\xC3\x89t\xC3\x89 \xC9");
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(platform::lowerAscii(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(AsciiText, TrimTakesOnlyTheNamedBlanks)
{
    struct Case {
        std::string_view text, blanks, trimmed;
    } cases[] = {
        {" \ta b\t ", " \t", "a b"},
        {"\r\n a \r\n", " \t", "\r\n a \r\n"},
        {"\r\n a \r\n", " \t\r\n", "a"},
        {"   ", " \t", ""},
        {"", " \t", ""},
        {"x", " \t", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(platform::trim(c.text, c.blanks), c.trimmed);
    }
    EXPECT_EQ(platform::trim("\t a \t"), "a");
    // Callers hand the result to C functions that refuse a null pointer, even for no bytes.
    const std::string blanks = "  \t";
    EXPECT_EQ(platform::trim(blanks).data(), blanks.data() + blanks.size());
}

TEST(AsciiText, TrimControlsTakesEveryByteUpToSpace)
{
    EXPECT_EQ(platform::trimControls(std::string_view("\x01\r\n\t a b \x1F\0", 11)), "a b");
    EXPECT_EQ(platform::trimControls(" \xC2\xA0 "), "\xC2\xA0");
    EXPECT_EQ(platform::trimControls("\n\n"), "");
}

} // namespace
