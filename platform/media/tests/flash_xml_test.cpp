#include "platform/media/flash_xml.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Kind = FlashValue::Kind;

TEST(FlashXml, ReadsTheInvokeNameAndItsArguments)
{
    std::string request =
        "<invoke name=\"handleCmd\" returntype=\"xml\"><arguments><string>MUTE</string><true/>"
        "<number>42</number><string>a &lt;b&gt; &amp; c</string><null/></arguments></invoke>";
    EXPECT_EQ(flashInvokeName(request), "handleCmd");
    auto args = flashInvokeArguments(request);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0].kind, Kind::String);
    EXPECT_EQ(args[0].text, "MUTE");
    EXPECT_EQ(args[1].kind, Kind::Bool);
    EXPECT_EQ(args[1].text, "true");
    EXPECT_EQ(args[2].kind, Kind::Number);
    EXPECT_EQ(args[2].text, "42");
    EXPECT_EQ(args[3].text, "a <b> & c");
    EXPECT_EQ(args[4].kind, Kind::Null);
}

TEST(FlashXml, ToleratesTheOldSeekRequestWithItsStrayParenthesis)
{
    std::string request = "<invoke name=\"handleCmd\" returntype=\"xml\"><arguments><string>STOP</string>"
                          "<number>12</number>)</arguments></invoke>";
    auto args = flashInvokeArguments(request);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1].kind, Kind::Number);
    EXPECT_EQ(args[1].text, "12");
}

TEST(FlashXml, BrokenRequestsGiveWhatCanBeRead)
{
    EXPECT_EQ(flashInvokeName("no quotes"), "");
    EXPECT_EQ(flashInvokeName("<invoke name=\"x"), "");
    EXPECT_TRUE(flashInvokeArguments("<invoke name=\"x\">").empty());
    auto args = flashInvokeArguments("<arguments><string>open<number>1</number>");
    EXPECT_TRUE(args.empty());
}

TEST(FlashXml, WritesCallsTheMovieMakes)
{
    EXPECT_EQ(flashInvoke("OnStateChange", flashString("7")),
              "<invoke name=\"OnStateChange\" "
              "returntype=\"xml\"><arguments><string>7</string></arguments></invoke>");
    EXPECT_EQ(flashString("<&>"), "<string>&lt;&amp;&gt;</string>");
    EXPECT_EQ(flashNumber(-5), "<number>-5</number>");
    EXPECT_EQ(flashBool(false), "<false/>");
}

} // namespace
} // namespace platform
