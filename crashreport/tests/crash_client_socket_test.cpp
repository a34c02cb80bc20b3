#include "crashreport/delivery/crash_client_smtp.h"
#include "crashreport/os/crash_client_socket.h"
#include "crashreport/tests/loopback_servers.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace crashtrap;
using crashtrap::test::ReadLine;
using crashtrap::test::SendAll;
using crashtrap::test::TcpScriptServer;

namespace {

std::string ErrorTextOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ECrashSocketError &error) {
        return error.what();
    }
    return "(no error)";
}

// Answers every line with the next reply of the list.
std::function<void(int)> Replies(std::string greeting, std::vector<std::string> replies)
{
    return [greeting, replies](int fd) {
        SendAll(fd, greeting);
        for (const std::string &reply : replies) {
            if (ReadLine(fd).empty())
                return;
            SendAll(fd, reply);
        }
        ReadLine(fd);
    };
}

} // namespace

TEST(CrashClientSocket, ConnectsAndLogsThePeer)
{
    TcpScriptServer server([](int fd) { SendAll(fd, "hello\r\n"); });
    TCrashClientSocket socket("127.0.0.1", 2000, true, server.port());
    socket.Connect();
    std::string reply;
    socket.ReadReply(reply);
    EXPECT_EQ(reply, "hello\r\n");
    EXPECT_EQ(socket.SocketLog(),
              "Connected to 127.0.0.1 port " + std::to_string(server.port()) + "\r\nhello\r\n");
    socket.Disconnect();
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(socket.SocketLog(), "");
}

TEST(CrashClientSocket, ReplyPartsJoinUnlessASecondPassesBetween)
{
    struct Case {
        int pauseMs;
        std::string firstRead;
    };
    for (const Case &c : {Case {300, "250 one\r\n250 two\r\n"}, Case {1500, "250 one\r\n"}}) {
        TcpScriptServer server([&](int fd) {
            SendAll(fd, "250 one\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
            SendAll(fd, "250 two\r\n");
            ReadLine(fd);
        });
        TCrashClientSocket socket("127.0.0.1", 3000, true, server.port());
        socket.Connect();
        std::string reply;
        socket.ReadReply(reply);
        EXPECT_EQ(reply, c.firstRead) << c.pauseMs;
        socket.SendText("bye\r\n");
    }
}

TEST(CrashClientSocket, SilenceEndsInATimeoutWithLogsAndDestination)
{
    TcpScriptServer server([](int fd) { ReadLine(fd); });
    TCrashClientSocket socket("127.0.0.1", 150, true, server.port());
    socket.Connect();
    std::string seen;
    socket.OnError = [&](TCrashClientSocket &, int code, const std::string &text) {
        EXPECT_EQ(code, -1);
        seen = text;
    };
    std::string text = ErrorTextOf([&] {
        std::string reply;
        socket.ReadReply(reply);
    });
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(text,
              "Socket timeout.\r\n\r\nError log:\r\n\r\n\r\nSocket log:\r\nConnected to 127.0.0.1 port " +
                  port + "\r\n\r\n\r\nDestination: 127.0.0.1:" + port);
    EXPECT_EQ(seen, text);
    socket.SendText("x\n");
}

TEST(CrashClientSocket, QuietErrorsAbortSilently)
{
    TcpScriptServer server([](int fd) { ReadLine(fd); });
    TCrashClientSocket socket("127.0.0.1", 50, true, server.port());
    socket.SetQuietErrors(true);
    socket.Connect();
    std::string reply;
    EXPECT_THROW(socket.ReadReply(reply), ECrashSilentAbort);
    socket.SendText("x\n");
}

TEST(CrashClientSocket, RefusedConnectionIsAnError)
{
    uint16_t port;
    int fd = crashtrap::test::BindLoopback(SOCK_STREAM, port); // bound, never listening
    TCrashClientSocket socket("127.0.0.1", 1000, true, port);
    std::string text = ErrorTextOf([&] { socket.Connect(); });
    ::close(fd);
    EXPECT_TRUE(text.starts_with("Connection error: \"Connection refused\"\r\n\r\nError log:")) << text;
    EXPECT_TRUE(text.ends_with("Destination: 127.0.0.1:" + std::to_string(port))) << text;
}

TEST(CrashClientSocket, LongErrorTextsAreCut)
{
    const std::string noise(3000, 'n');
    TcpScriptServer server([&](int fd) {
        SendAll(fd, noise);
        ReadLine(fd);
    });
    TCrashClientSocket socket("127.0.0.1", 100, true, server.port());
    socket.Connect();
    std::string reply;
    socket.ReadReply(reply);
    std::string text = ErrorTextOf([&] { socket.ReadReply(reply); });
    EXPECT_EQ(text.size(), 1024u + 3);
    EXPECT_TRUE(text.ends_with("nnn...")) << text.substr(0, 100);
    socket.SendText("x\n");
}

TEST(CrashClientSocket, SendsTextInPiecesOf1024Bytes)
{
    std::string received;
    TcpScriptServer server([&](int fd) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    std::vector<std::size_t> progress;
    {
        TCrashClientSocket socket("127.0.0.1", 1000, true, server.port());
        socket.OnSent = [&](TCrashClientSocket &, std::size_t sent, std::size_t total) {
            EXPECT_EQ(total, 2500u);
            progress.push_back(sent);
        };
        socket.Connect();
        EXPECT_EQ(socket.SendText(std::string(2500, 'a')), 2500u);
        socket.Disconnect();
    }
    EXPECT_EQ(progress, (std::vector<std::size_t> {1024, 2048, 2500}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.handled() == 1; }, 10000));
    EXPECT_EQ(received, std::string(2500, 'a'));
}

TEST(CrashClientSocket, PeerHangingUpMidSendRaisesInsteadOfKillingTheProcess)
{
    TcpScriptServer server([](int fd) {
        struct linger abort {
            1, 0
        };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort); // close with a reset
    });
    TCrashClientSocket socket("127.0.0.1", 1000, true, server.port());
    socket.Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.handled() == 1; }, 10000)); // the reset was sent
    std::string text = ErrorTextOf([&] {
        for (int i = 0; i < 100; ++i)
            socket.SendText(std::string(64 * 1024, 'z'));
    });
    EXPECT_TRUE(text.starts_with("Error into \"send\": ")) << text;
    EXPECT_FALSE(socket.Connected());
}

TEST(CrashClientSMTP, ReplyCodeIsTheLeadingDigitRun)
{
    struct Case {
        std::string reply;
        int code;
    };
    for (const Case &c : {Case {"250 OK\r\n", 250}, Case {"250-first\r\n250 last\r\n", 250},
                          Case {"abc\r\n", -1}, Case {"", -1}, Case {"35", 35}})
        EXPECT_EQ(SmtpReplyCode(c.reply), c.code) << c.reply;
}

TEST(CrashClientSMTP, GreetingMustBe220)
{
    TcpScriptServer server([](int fd) {
        SendAll(fd, "554 no service\r\n");
        ReadLine(fd);
    });
    TCrashClientSMTP smtp("127.0.0.1", 2000, server.port());
    const std::string port = std::to_string(server.port());
    std::string text = ErrorTextOf([&] { smtp.Connect(); });
    EXPECT_EQ(text, "Error log:\r\n554 no service\r\n\r\n\r\nSocket log:\r\nConnected to 127.0.0.1 port " +
                        port + "\r\n554 no service\r\n\r\n\r\nDestination: 127.0.0.1:" + port);
}

TEST(CrashClientSMTP, DialogueWithCredentialsMasked)
{
    TcpScriptServer server(Replies("220 ready\r\n", {"250 hi\r\n", "334 VXNlcm5hbWU6\r\n",
                                                     "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n", "550 no\r\n"}));
    TCrashClientSMTP smtp("127.0.0.1", 2000, server.port());
    smtp.Connect();
    EXPECT_TRUE(smtp.SendCommand("EHLO me", {250}));
    EXPECT_TRUE(smtp.SendCommand("AUTH LOGIN", {334, 500, 502}));
    EXPECT_TRUE(smtp.SendCommand("dXNlcg==", {334, 500, 502}));
    EXPECT_TRUE(smtp.SendCommand("c2VjcmV0\r\n", {235, 500, 502}));
    EXPECT_EQ(smtp.LastReply(), "235 ok\r\n");
    std::string text = ErrorTextOf([&] { smtp.SendCommand("MAIL FROM:<a@b.test>", {250}); });
    EXPECT_TRUE(
        text.starts_with("Error log:\r\n550 no\r\n\r\n\r\nSocket log:\r\nConnected to 127.0.0.1 port "))
        << text;
    EXPECT_NE(text.find("AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n***\r\n334 UGFzc3dvcmQ6\r\n***\r\n235 ok\r\n"
                        "MAIL FROM:<a@b.test>\r\n550 no\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("dXNlcg=="), std::string::npos);
    EXPECT_EQ(text.find("c2VjcmV0"), std::string::npos);
}

TEST(CrashClientSMTP, ReplyWithoutDigitsNeverMatches)
{
    TcpScriptServer server(Replies("220 ready\r\n", {"abc\r\n"}));
    TCrashClientSMTP smtp("127.0.0.1", 2000, server.port());
    smtp.Connect();
    std::string text = ErrorTextOf([&] { smtp.SendCommand("HELO me", {250}); });
    EXPECT_NE(text.find("HELO me\r\nabc\r\n"), std::string::npos) << text;
}
