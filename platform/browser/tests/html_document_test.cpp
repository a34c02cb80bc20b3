#include "platform/browser/html_document.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HtmlDocument, ReadsTitleObjectsInOrderParamsAndPicturesOnce)
{
    const HtmlDocument document =
        parseHtml("<html><head><title>  Radio One </title></head><body>"
                  "<img src='a.png'><object CLASSID='clsid:AAA' id=first><param name=URL value='x.mp3'>"
                  "<object classid='clsid:BBB'><param name=src value='inner'></object>"
                  "<PARAM NAME=autoStart VALUE=false></object><img src='a.png'><img src=b.jpg><img>",
                  "http://host/page.html");
    EXPECT_EQ(document.url, "http://host/page.html");
    EXPECT_EQ(document.title, "Radio One");
    ASSERT_EQ(document.objects.size(), 2u); // document order: the outer one first
    const ObjectElement &outer = document.objects[0];
    EXPECT_EQ(outer.classId, "clsid:AAA");
    EXPECT_EQ(outer.attribute("ID"), "first");
    EXPECT_EQ(outer.param("url"), "x.mp3");
    EXPECT_EQ(outer.param("AUTOSTART"), "false");
    EXPECT_EQ(outer.param("src"), ""); // the nested object's PARAM is its own
    EXPECT_EQ(document.objects[1].param("SRC"), "inner");
    EXPECT_EQ(document.imageSources, (std::vector<std::string> {"a.png", "b.jpg"}));
}

TEST(HtmlDocument, BrokenMarkupStillGivesADocument)
{
    const HtmlDocument document = parseHtml("<title>T<b>x</title><object classid=x>", "about:blank");
    EXPECT_EQ(document.title, "T<b>x"); // a title is raw text
    EXPECT_EQ(document.objects.size(), 1u);
    EXPECT_TRUE(parseHtml("", "about:blank").objects.empty());
    EXPECT_EQ(parseHtml("<p><object classid=y><param name=a value=1>", "").objects.at(0).param("a"), "1");
}

TEST(HtmlDocument, MetaCharset)
{
    EXPECT_EQ(metaCharset("<meta charset=\"GB2312\">"), "gb2312");
    EXPECT_EQ(metaCharset("<meta http-equiv='Content-Type' content='text/html; charset=Big5'>"), "big5");
    EXPECT_EQ(metaCharset("<meta name=x content='charset=koi8-r'><p>"), "");
}

TEST(HtmlDocument, PageTextToUtf8)
{
    struct Case {
        std::string bytes, charset, expected;
    } cases[] = {
        {"\xc4\xe3\xba\xc3", "gbk", "\xe4\xbd\xa0\xe5\xa5\xbd"}, // GBK "ni hao"
        {"\xe4\xbd\xa0", "utf-8", "\xe4\xbd\xa0"},               // declared and valid
        {"\xe4\xbd\xa0", "", "\xe4\xbd\xa0"},                    // valid UTF-8 without a charset
        {"caf\xe9", "", "caf\xc3\xa9"},                          // not UTF-8: windows-1252
        {"caf\xe9", "utf-8", "caf\xc3\xa9"},                     // declared wrongly
        {"caf\xe9", "no-such-charset", "caf\xc3\xa9"},           // unknown charset
        {"\x80", "", "\xe2\x82\xac"},                            // the euro sign of windows-1252
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageTextToUtf8(c.bytes, c.charset), c.expected) << c.charset << " " << c.bytes;
}

TEST(HtmlDocument, ResolveUrlAndEscape)
{
    EXPECT_EQ(resolveUrl("http://h/dir/page.html", "pic.png"), "http://h/dir/pic.png");
    EXPECT_EQ(resolveUrl("http://h/dir/page.html", "/x.png"), "http://h/x.png");
    EXPECT_EQ(resolveUrl("http://h/dir/page.html", "mms://other/s"), "mms://other/s");
    EXPECT_EQ(resolveUrl("about:blank", "/music/a.mp3"), "/music/a.mp3");
    EXPECT_EQ(resolveUrl("about:blank", "x.mp3"), "x.mp3");
    EXPECT_EQ(htmlEscape("a&b\"<c>'"), "a&amp;b&quot;&lt;c&gt;'");
}

} // namespace
} // namespace platform
