/*
 * The tests raise real signals in the test process where the first one is only reported, and in
 * forked children where a second one must end the process. raise() runs the handler on the calling
 * thread before it returns, so what happens inside the handler and what comes later through the
 * event loop can be told apart.
 */
#include "platform/instance/termination_signals.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::TerminationGuard;
using platform::TerminationSignals;

TEST(TerminationSignalsTest, EachSignalArrivesLaterAsTheQtSignal)
{
    // A new object for each number, since an object reports only its first signal and a second
    // would end the test.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        TerminationSignals termination;
        QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
        ASSERT_EQ(raise(number), 0);
        EXPECT_EQ(spy.count(), 0);
        ASSERT_TRUE(spy.wait(10000));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), number);
    }
}

TEST(TerminationSignalsTest, TheHandlersBeforeComeBack)
{
    struct sigaction before {};
    // With a null new action, sigaction only reads the current one.
    sigaction(SIGHUP, nullptr, &before);
    {
        TerminationSignals termination;
        struct sigaction during {};
        sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The first signal asks for the shut-down; a second one ends the process, but never inside a guard:
// there it waits until the last guard ends.
TEST(TerminationSignalsTest, ASecondSignalWaitsUntilTheLastGuardEnds)
{
    const struct {
        const char *name;
        int guards;
        // The child writes the number of guards left before it drops each one. With two guards it
        // writes "2" and drops the inner one, which must change nothing, then writes "1" and drops
        // the outer one, which ends it: "21".
        std::string written; // before the process ended
    } cases[] = {{"no guard", 0, ""}, {"one guard", 1, "1"}, {"nested guards", 2, "21"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            TerminationSignals termination;
            raise(SIGTERM);
            std::optional<TerminationGuard> outer, inner;
            if (c.guards > 0)
                outer.emplace();
            if (c.guards > 1)
                inner.emplace();
            // Without a guard the child ends here, having written nothing.
            raise(SIGTERM);
            for (int left = c.guards; left > 0; --left) {
                const char mark = static_cast<char>('0' + left);
                [[maybe_unused]] const ssize_t n = write(fds[1], &mark, 1);
                (left == 2 ? inner : outer).reset();
            }
            // Reached only by a child that outlived its last guard; the "x" then spoils the
            // comparison.
            [[maybe_unused]] const ssize_t n = write(fds[1], "x", 1);
            _exit(0);
        }
        // While the parent held a write end, the read loop below would never see the end of the
        // pipe.
        close(fds[1]);
        std::string written;
        char buffer[16];
        for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
            written.append(buffer, static_cast<std::size_t>(got));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(written, c.written);
    }
}

} // namespace
