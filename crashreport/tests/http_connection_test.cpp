#include "crashreport/delivery/html_form.h"
#include "crashreport/delivery/http_connection.h"
#include "crashreport/tests/fake_web_site.h"
#include "tests/support/http_test_server.h"

#include <gtest/gtest.h>

using namespace crashtrap;
using crashtrap::test::FakeWebSite;
using crashtrap::test::WebReply;
using crashtrap::test::WebRequest;

namespace {

class RecordingConnection : public THTTPConnectionBase {
public:
    using THTTPConnectionBase::THTTPConnectionBase;
    void ShowStatus(int phase, int percent) override { statuses.emplace_back(phase, percent); }
    std::vector<std::pair<int, int>> statuses;
};

} // namespace

TEST(HTTPConnection, LocationAndProxy)
{
    RecordingConnection c("HTTPS://user:pw@bugs.example.test/mantis/", "proxy.example.test");
    EXPECT_TRUE(c.Valid());
    EXPECT_TRUE(c.UseHTTPS);
    EXPECT_EQ(c.Port, 443);
    EXPECT_EQ(c.BasePath, "/mantis/");
    EXPECT_EQ(c.User, "user");
    EXPECT_TRUE(c.UseProxy);
    EXPECT_EQ(c.ProxyHost, "proxy.example.test");
    EXPECT_EQ(c.ProxyPort, 8080);
    RecordingConnection noProxy("http://h/", ":8080");
    EXPECT_FALSE(noProxy.UseProxy);
    RecordingConnection bad("http://h:x/", "");
    EXPECT_FALSE(bad.Valid());
    EXPECT_THROW(bad.Open(), EWebConnectionError);
    THTTPResponse response;
    EXPECT_THROW(response.Assign(nullptr), EWebConnectionError);
}

TEST(HTTPConnection, PostRedirectedTurnsIntoGetAndKeepsCookies)
{
    FakeWebSite site;
    site.on("/app/login.php", [](const WebRequest &) {
        return WebReply {302, "Found", {{"Location", "start.php"}, {"Set-Cookie", "session=42; path=/"}}, ""};
    });
    site.on("/app/start.php", [](const WebRequest &) {
        return WebReply::Page("x", {{"Refresh", "0; URL= /app/final.php "}});
    });
    site.on("/app/final.php", [](const WebRequest &) {
        return WebReply::Page("<input name=\"t\" value=\"a &amp; b &#38;amp;\">");
    });
    RecordingConnection c(site.url("/app"), "");
    c.Open();
    c.Method = THTTPMethod::PostUrlEncoded;
    c.Fields = {{"username", "joe doe"}};
    ASSERT_TRUE(c.Request("login.php"));
    EXPECT_EQ(c.Response().StatusCode, 200);
    EXPECT_EQ(c.Response().PageName, "final.php");
    EXPECT_EQ(FormInputValue(c.Response().Body, "t"), "a & b &amp;");
    EXPECT_EQ(c.Method, THTTPMethod::Get);
    EXPECT_TRUE(c.Fields.empty());

    const WebRequest login = site.last("/app/login.php");
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.body, "username=joe%20doe");
    EXPECT_EQ(login.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(site.last("/app/start.php").method, "GET");
    EXPECT_EQ(site.last("/app/final.php").headers.at("cookie"), "session=42");
    EXPECT_EQ(c.statuses.front(), std::make_pair(0, 0));
    EXPECT_EQ(c.statuses[1], std::make_pair(1, 0));
    EXPECT_EQ(c.statuses.back(), std::make_pair(7, 100));
    c.Close();
    EXPECT_EQ(c.statuses.back(), std::make_pair(9, 100));
}

TEST(HTTPConnection, FinalStatusesAndRedirectLimit)
{
    FakeWebSite site;
    site.on("/temp", [](const WebRequest &) { return WebReply::Redirect("/elsewhere", 307); });
    site.on("/loop", [](const WebRequest &) { return WebReply::Redirect("/loop"); });
    site.on("/query", [](const WebRequest &) { return WebReply::Page("ok"); });
    RecordingConnection c(site.url("/"), "");
    c.Open();
    ASSERT_TRUE(c.Request("temp"));
    EXPECT_EQ(c.Response().StatusCode, 307);
    EXPECT_EQ(site.last("/elsewhere").method, "");

    EXPECT_FALSE(c.Request("loop"));
    EXPECT_EQ(c.Response().ErrorText, "Too many redirects.");
    int loops = 0;
    for (const WebRequest &r : site.requests())
        loops += r.path == "/loop";
    EXPECT_EQ(loops, 11);

    c.Fields = {{"a b", "c&d"}, {"e", "f"}};
    ASSERT_TRUE(c.Request("query?x=1"));
    EXPECT_EQ(site.last("/query").query, "x=1&a%20b=c%26d&e=f");
}

TEST(HTTPConnection, BasicAuthorisationOnlyForTheOwnHost)
{
    FakeWebSite site;
    const std::string elsewhere = "http://localhost:" + std::to_string(site.port()) + "/other";
    site.on("/start", [&](const WebRequest &) { return WebReply::Redirect(elsewhere); });
    site.on("/other", [](const WebRequest &) { return WebReply::Page("done"); });
    RecordingConnection c("http://joe:secret@127.0.0.1:" + std::to_string(site.port()) + "/", "");
    c.Open();
    ASSERT_TRUE(c.Request("start"));
    EXPECT_EQ(c.Response().Body, "done");
    EXPECT_EQ(site.last("/start").headers.at("authorization"), "Basic am9lOnNlY3JldA==");
    EXPECT_EQ(site.last("/other").headers.count("authorization"), 0u);
}

TEST(HTTPConnection, ProgressStaysWithinAHundredWithoutContentLength)
{
    ferlio::test::HttpTestServer server;
    server.on("/nolength", [](const auto &, ferlio::test::HttpTestServer::Connection &c) {
        c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(20000, 'x'));
    });
    RecordingConnection c("http://127.0.0.1:" + std::to_string(server.port()) + "/", "");
    c.Open();
    ASSERT_TRUE(c.Request("nolength"));
    EXPECT_EQ(c.Response().Body.size(), 20000u);
    for (const auto &[phase, percent] : c.statuses)
        EXPECT_LE(percent, 100) << phase;
}

TEST(HTTPConnection, PageCheck)
{
    FakeWebSite site;
    site.on("/p/my_view_page.php", [](const WebRequest &) { return WebReply::Page("<A HREF=\"view.php?id=3\">"); });
    RecordingConnection c(site.url("/p/"), "");
    c.Open();
    ASSERT_TRUE(c.Request("my_view_page.php"));
    EXPECT_TRUE(c.CheckPage("MY_VIEW_PAGE.php", "href=\"view.php?id=", "name=\"project_id\""));
    EXPECT_TRUE(c.CheckPage("", "", ""));
    EXPECT_FALSE(c.CheckPage("login.php", ""));
    EXPECT_FALSE(c.CheckPage("", "missing"));
    EXPECT_FALSE(c.CheckPage("", "", "view.php"));
}

TEST(HTTPConnection, RefusedConnectionFails)
{
    uint16_t port;
    int fd = crashtrap::test::BindLoopback(SOCK_STREAM, port);
    RecordingConnection c("http://127.0.0.1:" + std::to_string(port) + "/", "");
    c.Open();
    EXPECT_FALSE(c.Request("x"));
    ::close(fd);
    EXPECT_NE(c.Response().ErrorCode, 0);
    EXPECT_FALSE(c.Response().ErrorText.empty());
}
