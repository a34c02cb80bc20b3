/*
 * Checks the HTML page that shows a crash report in a browser, and its output as a CGI response.
 * Report and title are escaped and placed into a built-in layout or the caller's own, and the
 * finished page is then written with its headers to a file descriptor, for which the tests use a
 * pipe.
 */
#include "crashreport/report/web_error_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace crashtrap {
namespace {

// Blanks are replaced in pairs from the left, so three become two entities and one plain blank. A
// line break tag is added before CR LF only; a lone LF stays as it is.
TEST(WebErrorPageTest, HtmlEscapingTable)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a&b", "a&amp;b"},           {"\"q\" 'a'", "&quot;q&quot; &#039;a&#039;"},
        {"<b>", "&lt;b&gt;"},         {"a  b", "a&nbsp;&nbsp;b"},
        {"a   b", "a&nbsp;&nbsp; b"}, {"l1\r\nl2", "l1<br>\r\nl2"},
        {"lone\nlf", "lone\nlf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

TEST(WebErrorPageTest, PageCarriesEscapedReportTitleIdAndButton)
{
    const std::string page = WebErrorPageText("", "Ferlio <error>", "Message: <script>x</script>", "1A2B");
    EXPECT_NE(page.find("<head><title>Ferlio &lt;error&gt;</title>"), std::string::npos);
    EXPECT_NE(
        page.find("Message: &lt;script&gt;x&lt;/script&gt;\r\n<!-- CrashTrap ID: 1A2B -->\r\n<br><input "
                  "type=button value=\"Ok\" OnClick=\"history.go(-1)\""),
        std::string::npos);
    EXPECT_EQ(page.find("<%HTML_TAG%>"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("<font face=\"Lucida Console, Courier\" size=2>"), std::string::npos);
}

TEST(WebErrorPageTest, OwnLayoutIsUsed)
{
    // The expected start has 22 characters: 16 for the title element, which goes in front of the
    // layout, 3 for "<p>" and 3 for "r" with its CR LF.
    EXPECT_EQ(WebErrorPageText("<p><%HTML_TAG%></p>", "T", "r", "ID").substr(0, 22),
              "<title>T</title><p>r\r\n");
}

TEST(WebErrorPageTest, CgiResponseThroughAPipeHasExactLength)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string page = WebErrorPageText("", "T", "Süß  text\r\nline", "ABCD");
    std::string warning;
    // Nothing reads the pipe yet, so the response must fit into the pipe's buffer or this call
    // would block.
    ASSERT_TRUE(WriteCgiResponse(fds[1], page, warning));
    ::close(fds[1]);
    std::string got;
    char buffer[4096];
    // Ends when read returns 0, which happens only because the write end was closed before.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    const std::string head = "Status: 200 Error\r\nContent-Type: text/html\r\nContent-Length: ";
    ASSERT_EQ(got.rfind(head, 0), 0u);
    const auto blank = got.find("\r\n\r\n");
    ASSERT_NE(blank, std::string::npos);
    // stoul stops at the CR after the digits. The 4 is the length of the blank line's CR LF CR LF,
    // so the rest is the body, counted in bytes and not in characters.
    EXPECT_EQ(std::stoul(got.substr(head.size())), got.size() - blank - 4);
    EXPECT_EQ(got.substr(blank + 4), page);
}

TEST(WebErrorPageTest, ClosedOutputGivesTheWarning)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    std::string warning;
    EXPECT_FALSE(WriteCgiResponse(fds[1], "x", warning));
    EXPECT_EQ(warning, "CGI: Cannot write in the ouput file.");
    ::close(fds[0]);
}

} // namespace
} // namespace crashtrap
