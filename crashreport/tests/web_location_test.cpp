/*
 * Checks the pieces that talk to a web tracker: splitting its address, encoding form fields and
 * uploads for a request, and reading values back out of the HTML forms it answers with. The
 * functions are called directly on fixed texts, so no server is needed. Only the multipart test
 * touches the disk, with one real file and one path that does not exist.
 */
#include "crashreport/delivery/html_form.h"
#include "crashreport/delivery/web_encoding.h"
#include "crashreport/delivery/web_location.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

using namespace crashtrap;

TEST(WebLocation, Splitting)
{
    struct Case {
        std::string location;
        bool ok;
        std::string scheme, user, password, host;
        uint16_t port, usedPort;
        std::string path;
    };
    // Scheme and host keep their case, yet HTTPS still selects port 443. A port of 0 means that
    // the address names none. The query is dropped, and an empty path becomes "/". The final slash
    // goes in "/mantis/" but stays in "/a/b/?q=1".
    const std::vector<Case> cases = {
        {"http://bugs.example.test/mantis/", true, "http", "", "", "bugs.example.test", 0, 80, "/mantis"},
        {"HTTPS://Bugs.Example.test/x", true, "HTTPS", "", "", "Bugs.Example.test", 0, 443, "/x"},
        {"https://user:pw@host:8443/a/b/?q=1", true, "https", "user", "pw", "host", 8443, 8443, "/a/b/"},
        {"  host.test:81  ", true, "", "", "", "host.test", 81, 81, "/"},
        {"http://host/upload.php?x=1&y=2", true, "http", "", "", "host", 0, 80, "/upload.php"},
        {"http://host:abc/", false},
        {"http://host:70000/", false},
        {"http://ho_st/", false},
        {"http:///path", false},
    };
    for (const Case &c : cases) {
        TWebLocation parts;
        ASSERT_EQ(SplitWebLocation(c.location, parts), c.ok) << c.location;
        // Rejected addresses have no expected parts in the table, so there is nothing to compare.
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.Scheme, c.scheme) << c.location;
        EXPECT_EQ(parts.User, c.user) << c.location;
        EXPECT_EQ(parts.Password, c.password) << c.location;
        EXPECT_EQ(parts.Host, c.host) << c.location;
        EXPECT_EQ(parts.Port, c.port) << c.location;
        EXPECT_EQ(DefaultWebPort(parts), c.usedPort) << c.location;
        EXPECT_EQ(parts.Path, c.path) << c.location;
    }
}

TEST(WebEncoding, UrlEncodingKeepsOnlyLettersAndDigits)
{
    // Works on bytes, so the two UTF-8 bytes of one accented letter give two escapes. A blank
    // becomes %20 and not a plus sign, and even - _ . ~ are escaped.
    EXPECT_EQ(UrlEncode("a b&c=d/é-_.~9"), "a%20b%26c%3Dd%2F%C3%A9%2D%5F%2E%7E9");
    EXPECT_EQ(EncodeFormFields({{"search", "Access violation (EAV)"}, {"x", ""}}),
              "search=Access%20violation%20%28EAV%29&x=");
}

// Decoded text is not looked at again: "&amp;lt;" becomes "&lt;" and not "<". Numeric references
// turn into UTF-8, while unknown or malformed ones stay as they are.
TEST(WebEncoding, EntitiesDecodeInOnePass)
{
    struct Case {
        std::string in, out;
    };
    for (const Case &c : std::vector<Case> {{"a &amp; b", "a & b"},
                                            {"&quot;&lt;&gt;&nbsp;&apos;", "\"<> '"},
                                            {"&amp;lt;", "&lt;"},
                                            {"&#65;&#233;x", "A\xC3\xA9x"},
                                            {"&#;&#12a; &unknown; &", "&#;&#12a; &unknown; &"},
                                            {"tail &amp", "tail &amp"}})
        EXPECT_EQ(DecodeEntities(c.in), c.out) << c.in;
}

TEST(WebEncoding, MultipartLayout)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/BugReport.zip";
    // The explicit length 6 is needed because the content holds a zero byte, at which a plain C
    // string would end. It shows that the body carries binary data whole.
    std::ofstream(file, std::ios::binary) << std::string("PK\x03\x04\0z", 6);
    const std::string b = "---------------------------0123ABCD4567";
    // A file that cannot be read still gets its part, with an empty file name and no content.
    EXPECT_EQ(MultipartBody(b, {{"summary", "boom"}}, {{"file", file}, {"other", dir.path().toStdString() + "/none"}}),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"summary\";\r\n\r\nboom\r\n" + "--" + b +
                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"BugReport.zip\";\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n" +
                  std::string("PK\x03\x04\0z", 6) + "\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"other\"; filename=\"\";\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n\r\n--" +
                  b + "--\r\n");
    // The same unreadable file with the last argument true is left out, so just the closing
    // boundary remains.
    EXPECT_EQ(MultipartBody(b, {}, {{"other", dir.path().toStdString() + "/none"}}, true), "--" + b + "--\r\n");
    const std::string made = NewMultipartBoundary();
    // The hexadecimal digits start at index 27, which leaves 12 of the 39 characters for them.
    EXPECT_EQ(made.size(), 39u);
    EXPECT_EQ(made.find_first_not_of("0123456789ABCDEF", 27), std::string::npos) << made;
}

TEST(WebEncoding, PageName)
{
    // The query must be cut off before the last slash is searched, or the result would be "y".
    EXPECT_EQ(PageNameOf("/mantis/view_all_bug_page.php?x=/y"), "view_all_bug_page.php");
    EXPECT_EQ(PageNameOf("/"), "");
}

TEST(HtmlForm, Readers)
{
    // Mixes what real pages contain: tags in either case, values in double, single or no quotes,
    // and a second "token" input inside a comment, whose value must not be returned.
    const std::string page = R"(<form><INPUT type="hidden" name="token" value="a&b">
        <input name=plain value=word><input type='text' name='empty'>
        <!-- <input name="token" value="commented"> -->
        <textarea name="description" rows=3>line 1
line 2</TEXTAREA>
        <select name="severity"><option value="10">feature</option><option value="50" selected>minor</option></select>
        <select name="priority"><option value="10">none</option><option value="20">low</option></select>
        <select name="handler_id"><option value="0"></option><option value="7"> Alice </option><option>Bob</option></select>
        </form>)";
    EXPECT_EQ(FormInputValue(page, "token"), "a&b");
    EXPECT_EQ(FormInputValue(page, "plain"), "word");
    // An input with no value gives an empty text, while a missing input gives nullopt, so callers
    // can tell the two apart.
    EXPECT_EQ(FormInputValue(page, "empty"), "");
    EXPECT_EQ(FormInputValue(page, "missing"), std::nullopt);
    EXPECT_EQ(FormTextareaValue(page, "description"), "line 1\nline 2");
    EXPECT_EQ(FormSelectedValue(page, "severity"), "50");
    EXPECT_EQ(FormSelectedValue(page, "priority"), "10"); // none selected: the first, as a browser sends
    // The text is compared without regard to case or surrounding blanks, so "alice" finds " Alice
    // ".
    EXPECT_EQ(FormOptionValueByText(page, "handler_id", "alice"), "7");
    // This option has no value attribute, so its text serves as the value, as in a browser.
    EXPECT_EQ(FormOptionValueByText(page, "handler_id", "Bob"), "Bob");
    EXPECT_EQ(FormOptionValueByText(page, "handler_id", "Carol"), std::nullopt);
    EXPECT_TRUE(FormHasOptionText(page, "minor"));
    EXPECT_FALSE(FormHasOptionText(page, "major"));
    // One call covers both kinds of field: the selected option of a select, or the value of an
    // input.
    EXPECT_EQ(FormSelectOrInputValue(page, "severity"), "50");
    EXPECT_EQ(FormSelectOrInputValue(page, "plain"), "word");
}
