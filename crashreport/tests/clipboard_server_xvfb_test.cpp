// The clipboard kept by a server of its own, on a real X server with no clipboard manager: a text
// copied by a process that then ended is still read by another client (xclip), whole and in UTF-8;
// the server gives way to the next client that takes the clipboard, and ends by itself at its limit.

#include "crashreport/os/clipboard_server.h"
#include "crashreport/tests/command_output.h"

#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace crashtrap {
namespace {

using testing::CommandOutput;

bool gone(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return line.empty() || (close != std::string::npos && line.substr(close + 2, 1) == "Z");
}

// Copies `text` in a child process that ends at once; the server's process id.
int copyFromAProcessThatEnds(const std::string &text)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int server = ServeClipboardDetached(text);
        (void)!::write(ends[1], &server, sizeof server);
        ::_exit(0);
    }
    ::close(ends[1]);
    int server = -1;
    (void)!::read(ends[0], &server, sizeof server);
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    return server;
}

TEST(ClipboardServerXvfbTest, ACopyOutlivesTheProcessThatMadeItUntilAnotherClientTakesTheClipboard)
{
    std::string report = "CrashTrap 7.0.0\r\n\r\n  2.2 Message : Ferlio stopped — Радио 电台\r\n";
    while (report.size() < 300000) // a report with its module and process lists
        report += "| 00005555555A1B2C | Ferlio | player.cpp | TPlayer | Play | 120[2] |\r\n";
    const int server = copyFromAProcessThatEnds(report);
    ASSERT_GT(server, 0);
    EXPECT_EQ(CommandOutput("xclip -o -selection clipboard"), report);
    const std::string targets = CommandOutput("xclip -o -selection clipboard -t TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;

    EXPECT_EQ(std::system("printf other | xclip -i -selection clipboard -loops 1"), 0);
    EXPECT_TRUE(QTest::qWaitFor([server] { return gone(server); }, 60000)) << "it gave way";
    EXPECT_EQ(CommandOutput("xclip -o -selection clipboard"), "other");
}

TEST(ClipboardServerXvfbTest, TheServerEndsByItselfAtItsLimit)
{
    const int server = ServeClipboardDetached("a short copy", std::chrono::milliseconds(200));
    ASSERT_GT(server, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(server, &status, 0), server);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace crashtrap
