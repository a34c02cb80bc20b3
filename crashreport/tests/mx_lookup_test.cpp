#include "crashreport/delivery/mx_lookup.h"
#include "crashreport/os/crash_client_socket.h"
#include "crashreport/os/dns_servers.h"
#include "crashreport/tests/loopback_servers.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

using namespace crashtrap;
using crashtrap::test::UdpScriptServer;

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

std::string Name(const std::string &dotted)
{
    std::string out;
    std::size_t start = 0;
    while (start < dotted.size()) {
        auto dot = dotted.find('.', start);
        if (dot == std::string::npos)
            dot = dotted.size();
        out += static_cast<char>(dot - start);
        out += dotted.substr(start, dot - start);
        start = dot + 1;
    }
    return out + '\0';
}

// A reply to BuildMXQuery("example.test"): the question at offset 12, then the answers given.
std::string Reply(const std::vector<std::string> &answers, int flags = 0x8180, int id = 0x4141)
{
    std::string out = Bytes({id >> 8, id & 0xFF, flags >> 8, flags & 0xFF, 0, 1, 0,
                             static_cast<int>(answers.size()), 0, 0, 0, 0});
    out += Name("example.test") + Bytes({0, 15, 0, 1});
    for (const std::string &answer : answers)
        out += answer;
    return out;
}

// One answer record: owner (a pointer to the question name), type, class, TTL, then the data.
std::string Answer(const std::string &data, int type = 15, const std::string &owner = Bytes({0xC0, 12}))
{
    return owner +
           Bytes({0, type, 0, 1, 0, 0, 0x0E, 0x10, static_cast<int>(data.size() >> 8),
                  static_cast<int>(data.size() & 0xFF)}) +
           data;
}

std::string Mx(int preference, const std::string &exchange)
{
    return Bytes({preference >> 8, preference & 0xFF}) + exchange;
}

} // namespace

TEST(MXLookup, QueryBytes)
{
    const std::string expected =
        Bytes({0x41, 0x41, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + Name("mail.example.test") + Bytes({0, 15, 0, 1});
    EXPECT_EQ(BuildMXQuery("mail.example.test"), expected);
    EXPECT_EQ(BuildMXQuery("mail.example.test."), expected);
    for (const std::string &bad :
         std::vector<std::string> {"", ".", "a..b", "a..", std::string(64, 'x') + ".test"})
        EXPECT_EQ(BuildMXQuery(bad), "") << bad;
    EXPECT_NE(BuildMXQuery(std::string(63, 'x') + ".test"), "");
}

TEST(MXLookup, MailDomain)
{
    EXPECT_EQ(MailDomain("user@example.test"), "example.test");
    EXPECT_EQ(MailDomain("example.test"), "example.test");
}

TEST(MXLookup, ReplyParsing)
{
    const std::string pointerToQuestion = Bytes({0xC0, 12});
    struct Case {
        const char *what;
        std::string reply;
        std::string host;
    };
    const std::vector<Case> cases = {
        {"plain name", Reply({Answer(Mx(10, Name("mx.example.test")))}), "mx.example.test"},
        {"compressed exchange", Reply({Answer(Mx(10, Bytes({2, 'm', 'x', 0xC0, 12})))}), "mx.example.test"},
        {"exchange is the owner", Reply({Answer(Mx(0, pointerToQuestion))}), "example.test"},
        {"lowest preference wins",
         Reply({Answer(Mx(20, Name("backup.test"))), Answer(Mx(5, Name("main.test"))),
                Answer(Mx(5, Name("second.test")))}),
         "main.test"},
        {"CNAME first", Reply({Answer(Name("alias.test"), 5), Answer(Mx(10, Name("mx.test")))}), "mx.test"},
        {"full owner name", Reply({Answer(Mx(10, Name("mx.test")), 15, Name("example.test"))}), "mx.test"},
        {"null MX", Reply({Answer(Mx(0, Bytes({0})))}), ""},
        {"no answer", Reply({}), ""},
        {"wrong id", Reply({Answer(Mx(10, Name("mx.test")))}, 0x8180, 0x4242), ""},
        {"a query, not a reply", Reply({Answer(Mx(10, Name("mx.test")))}, 0x0100), ""},
        {"name error", Reply({Answer(Mx(10, Name("mx.test")))}, 0x8183), ""},
        {"pointer loop", Reply({Answer(Mx(10, Bytes({0xC0, 44})))}), ""},
        {"labels past the end", Reply({Answer(Mx(10, Bytes({40, 'a'})))}), ""},
        {"data length past the end", Reply({Answer(Mx(10, Name("mx.test")))}).substr(0, 40), ""},
        {"short header", Bytes({0x41, 0x41, 0x81}), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseMXReply(c.reply), c.host) << c.what;
}

class MXServerTest : public ::testing::Test {
protected:
    std::string resolvConf(const std::string &text)
    {
        std::string path = dir.path().toStdString() + "/resolv.conf";
        std::ofstream(path) << text;
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(MXServerTest, ResolvConfServers)
{
    EXPECT_EQ(ReadDnsServers(resolvConf("# comment\nsearch test\nnameserver 0.0.0.0\nnameserver 10.0.0.1\n"
                                        "nameserver ::1\nnameserver 10.0.0.2 \nnameserver 10.0.0.1\n")),
              (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
    EXPECT_TRUE(ReadDnsServers(dir.path().toStdString() + "/missing").empty());
}

TEST_F(MXServerTest, AsksEachServerInTurnUntilOneAnswers)
{
    UdpScriptServer dns([](const std::string &query) {
        EXPECT_EQ(query, BuildMXQuery("example.test"));
        return Reply({Answer(Mx(10, Name("mx.example.test")))});
    });
    // 127.0.0.2 has nothing on the port: refused, three times, then the next server.
    DnsLookupSettings settings {
        resolvConf("nameserver 0.0.0.0\nnameserver 127.0.0.2\nnameserver 127.0.0.1\n"), dns.port(), ""};
    EXPECT_EQ(GetMXServer("user@example.test", 300, settings), "mx.example.test");
    EXPECT_EQ(GetMXServer("example.test", 300, settings), "mx.example.test");
    EXPECT_EQ(dns.queries().size(), 2u);
}

TEST_F(MXServerTest, RetriesAServerThatStaysSilentThenGivesUp)
{
    int asked = 0;
    UdpScriptServer dns([&](const std::string &) {
        ++asked;
        return std::string();
    });
    DnsLookupSettings settings {resolvConf("nameserver 127.0.0.1\n"), dns.port(), ""};
    try {
        GetMXServer("user@example.test", 30, settings);
        FAIL() << "no error";
    } catch (const ECrashSocketError &error) {
        EXPECT_STREQ(error.what(), "Cannot resolve the \"example.test\" MX record.");
    }
    EXPECT_EQ(asked, 3);
}

TEST_F(MXServerTest, FallbackServerComesLast)
{
    UdpScriptServer dns([](const std::string &) { return Reply({Answer(Mx(10, Name("mx.test")))}); });
    DnsLookupSettings settings {dir.path().toStdString() + "/none", dns.port(), "127.0.0.1"};
    EXPECT_EQ(GetMXServer("example.test", 300, settings), "mx.test");
}
