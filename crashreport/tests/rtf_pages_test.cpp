/*
 * Compares the RTF made from a plain text report with exact expected strings: first the escaping
 * alone, then a coloured body, then a whole document with its header.
 */
#include "crashreport/report/rtf_pages.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(RtfPagesTest, EscapingTable)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\\b", "a\\\\b"},
        {"{x}", "\\{x\\}"},
        {"l1\r\nl2", "l1\\par\r\nl2"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfEscape(c.in), c.out) << c.in;
}

TEST(RtfPagesTest, GeneralPageGolden)
{
    const std::string text = "CrashTrap 7.0.0\r\n"
                             "\r\n"
                             "Exception:\r\n"
                             "----------\r\n"
                             "  2.6 Message : {bad} \\path\r\n"
                             "  plain: text";
    // The numbered line is split in three colours: "2.6" in cf5, the title in cf2 and the escaped
    // value in cf4. The line without an item number stays uncoloured, and the last line gets no
    // \par as no line break follows it.
    EXPECT_EQ(GeneralToRtfBody(text), "\\cf1\\b CrashTrap 7.0.0\\b0\\cf0 \\par\r\n"
                                      "\\par\r\n"
                                      "\\cf3\\b Exception:\\b0\\cf0 \\par\r\n"
                                      "\\cf3 ----------\\cf0 \\par\r\n"
                                      "\\cf5   2.6\\cf2  Message : \\cf4 \\{bad\\} \\\\path\\cf0 \\par\r\n"
                                      "  plain: text");
}

TEST(RtfPagesTest, DocumentHeaderCarriesFontCharsetAndSize)
{
    // RTF gives font sizes in half points, so size 8 has to appear as \fs16.
    const std::string doc = GeneralToRtf("T", 0, "Courier New", 8);
    EXPECT_EQ(
        doc.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 "
                  "Courier New;}}\r\n{\\colortbl ;\\red0\\green100\\blue100;",
                  0),
        0u);
    EXPECT_NE(doc.find("\\red0\\green100\\blue0;}\r\n\\f0\\fs16 \\cf1\\b T\\b0\\cf0 }"), std::string::npos);
    EXPECT_EQ(doc.back(), '}');
}

} // namespace
} // namespace crashtrap
