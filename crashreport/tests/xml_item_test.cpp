/*
 * Checks the small XML tree used for reports: escaping of text, and building a tree and writing it
 * out indented.
 */
#include "crashreport/report/xml_item.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(XmlEscape, ByCharacterNotByByte)
{
    // Codes below 100 are padded to three digits. A character outside the basic plane gives one
    // reference, not one for each surrogate. The explicit length 9 keeps the zero byte in the
    // input.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"\"&'<>", "&#034;&#038;&#039;&#060;&#062;"},
        {"a\tb\r\nc", "a&#009;b&#013;&#010;c"},
        {std::string("nul\0bell\x07", 9), "nul?bell?"}, // XML cannot hold these
        {"caf\xC3\xA9", "caf&#233;"},                   // U+00E9
        {"\xE4\xB8\xAD", "&#20013;"},                   // U+4E2D
        {"\xF0\x9F\x98\x80", "&#128512;"},              // U+1F600
        {"\x7F", "&#127;"},
        {"caf\xE9", "caf&#233;"}, // not UTF-8: taken as Windows-1252
    };
    for (const auto &[text, escaped] : cases)
        EXPECT_EQ(XmlEscape(text), escaped) << text;
}

TEST(XMLItem, TextOutput)
{
    TXMLItem doc("Doc");
    // log and line are still used after doc gets its second child, so adding a child must not move
    // the existing ones.
    TXMLItem &log = doc.AddChild("Log");
    log.AddAttribute("Version", "7.0.0");
    log.AddChild("General");
    TXMLItem &line = log.AddChild("Stack").AddChild("Line");
    line.AddAttribute("Address", "0012FF00").AddAttribute("Value", "a\"b");
    TXMLItem &note = doc.AddChild("Note");
    note.SetContent("x<y");
    // Stack is the second child of log, after General, hence index 1.
    EXPECT_EQ(line.Parent(), &log.Children()[1]);
    EXPECT_EQ(doc.Text(), "<Doc>\r\n"
                          "  <Log Version=\"7.0.0\">\r\n"
                          "    <General/>\r\n"
                          "    <Stack>\r\n"
                          "      <Line Address=\"0012FF00\" Value=\"a&#034;b\"/>\r\n"
                          "    </Stack>\r\n"
                          "  </Log>\r\n"
                          "  <Note>x&#060;y</Note>\r\n"
                          "</Doc>\r\n");
}

} // namespace
} // namespace crashtrap
