// Pausing other threads while a report is made: which threads the behaviour options pause, and a
// real pause and release of a busy thread.

#include "crashreport/os/thread_pause.h"
#include "crashreport/os/thread_stack.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace crashtrap {
namespace {

TEST(ThreadPause, TheBehaviourOptionsChooseTheThreads)
{
    // 1 processing, 2 the exception's thread, 3 main, 4 created through the runtime, 5 not.
    const std::vector<TPauseCandidate> threads = {
        {1, false, true}, {2, false, true}, {3, true, true}, {4, false, true}, {5, false, false}};
    const struct {
        std::uint16_t behaviour;
        std::vector<std::uint32_t> paused;
    } cases[] = {
        {0x00, {}},  {0x58, {}},        {0x01, {3, 4}}, {0x03, {4}},
        {0x04, {5}}, {0x05, {3, 4, 5}}, {0x07, {4, 5}}, {0x02, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(ThreadsToPause(c.behaviour, threads, 1, 2), c.paused);
    }
    SCOPED_TRACE("the main thread is the exception's thread");
    EXPECT_EQ(ThreadsToPause(0x05, threads, 1, 3), (std::vector<std::uint32_t> {2, 4, 5}));
}

// The scheduler state of a thread of this process: 'R' running or runnable, 'S' waiting.
char stateOf(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

TEST(ThreadPause, ABusyThreadWaitsUntilReleased)
{
    std::atomic<pid_t> tid {0};
    std::atomic<bool> stop {false};
    std::atomic<unsigned long> turns {0};
    std::thread busy([&] {
        tid = CurrentThreadId();
        while (!stop)
            ++turns;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tid.load() != 0; }, 10000));
    {
        TThreadPause pause;
        ASSERT_EQ(pause.Pause({static_cast<std::uint32_t>(tid.load())}), 1);
        // A busy thread is never waiting unless it is held.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stateOf(tid) == 'S'; }, 10000));
        const unsigned long held = turns.load();
        EXPECT_EQ(stateOf(tid), 'S');
        EXPECT_EQ(turns.load(), held);
    } // the destructor releases
    const unsigned long released = turns.load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return turns.load() > released; }, 10000));
    stop = true;
    busy.join();

    TThreadPause gone;
    EXPECT_EQ(gone.Pause({static_cast<std::uint32_t>(tid.load())}), 0) << "a thread that has ended";
}

} // namespace
} // namespace crashtrap
