/*
 * Exercises the handler lists, the copying of a password into a caller's buffer, and the running
 * of procedures on one chosen thread. Most of the runner tests use a TMainThreadRunner of their
 * own: one thread is named as the processing thread, others hand it procedures through Run, and it
 * serves them with RunPending. The last test uses the runner shared by the whole process together
 * with the real exception thread, so it has to put the shared state back.
 */
#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/thread_block.h"
#include "crashreport/core/event_handlers.h"
#include "crashreport/core/run_in_main_thread.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace crashtrap {
namespace {

TEST(EventHandlersTest, LocalRunsLastRegisteredFirstThenGlobal)
{
    TEventHandlers<std::string &, bool &> event;
    int a = 0, b = 0, c = 0;
    // The address serves as the key under which a handler is later removed; the value of the
    // variable plays no part.
    event.Register(&a, [](std::string &log, bool &) { log += "a"; });
    event.Register(&b, [](std::string &log, bool &handle) {
        log += "b";
        handle = false;
    });
    event.Register(&c, [](std::string &log, bool &) { log += "c"; });
    event.SetGlobal([](std::string &log, bool &) { log += "G"; });
    event.Unregister(&c);
    std::string log;
    bool handle = true;
    event.Local(log, handle);
    // Without c, b runs before a, and the global handler comes last. That b clears handle doesn't
    // keep the others from running.
    EXPECT_EQ(log, "baG");
    EXPECT_FALSE(handle);
}

TEST(EventHandlersTest, PasswordIsCutToTheCallersBufferAndTerminated)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 6 leaves room for 5 characters and the terminator, so buffer[6] must keep its x;
    // the result counts the characters without the terminator.
    EXPECT_EQ(CopyPasswordOut("0123456789", buffer, 6), 5u);
    EXPECT_STREQ(buffer, "01234");
    EXPECT_EQ(buffer[6], 'x');
    EXPECT_EQ(CopyPasswordOut("ab", buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "ab");
    // With no room at all, not even for the terminator, the result is 0.
    EXPECT_EQ(CopyPasswordOut("ab", buffer, 0), 0u);
}

// `procedure` handed over by a thread of its own, run here until that thread went on; `afterwards` runs
// in that thread once its Run returned.
void handOverAndServe(TMainThreadRunner &runner, const std::function<void()> &procedure,
                      const std::function<void()> &afterwards = {})
{
    std::atomic<bool> finished {false};
    std::thread caller([&] {
        runner.Run(procedure);
        if (afterwards)
            afterwards();
        // Set last, so the serving loop below goes on until afterwards has run too.
        finished = true;
    });
    // Run blocks the other thread until its procedure is done, so this thread has to keep serving
    // while it waits; a plain join here would never return.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            runner.RunPending();
            return finished.load();
        },
        10000));
    caller.join();
}

TEST(RunInMainThreadTest, ProcedureOfAnotherThreadRunsOnTheProcessingThread)
{
    TMainThreadRunner runner;
    runner.SetProcessingThread(std::this_thread::get_id());
    std::thread::id ranOn;
    handOverAndServe(runner, [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunInMainThreadTest, RunsAtOnceWithoutProcessingThreadAndSwallowsExceptions)
{
    TMainThreadRunner runner;
    int runs = 0;
    runner.Run([&] {
        ++runs;
        // Nothing leaves Run, or this test would end here; the count shows that the procedure did
        // start.
        throw std::runtime_error("x");
    });
    EXPECT_EQ(runs, 1);
    runner.SetShuttingDown(true);
    runner.Run([&] { ++runs; });
    // Still 1: during shutdown a procedure is dropped, not run late.
    EXPECT_EQ(runs, 1);
}

TEST(RunInMainThreadTest, CallerTakesItsJobBackWhenTheProcessingThreadGoes)
{
    TMainThreadRunner runner;
    runner.SetProcessingThread(std::this_thread::get_id());
    std::thread::id ranOn;
    std::thread caller([&] { runner.Run([&] { ranOn = std::this_thread::get_id(); }); });
    const auto callerId = caller.get_id();
    // The job must wait for the processing thread before that thread goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.PendingCount() == 1; }, 10000));
    // Clearing the processing thread must wake the waiting caller, which then runs the procedure
    // itself; otherwise the join below would hang.
    runner.SetProcessingThread({});
    caller.join();
    EXPECT_EQ(ranOn, callerId);
}

// The thread that processes checks again after each procedure it runs, before the caller goes on;
// procedures that other threads run themselves leave it alone.
TEST(RunInMainThreadTest, AfterEachProcedureTheProcessingThreadChecksAgain)
{
    TMainThreadRunner runner;
    runner.SetProcessingThread(std::this_thread::get_id());
    std::vector<std::string> steps; // only this thread writes them
    std::vector<std::thread::id> afterOn;
    std::atomic<int> checks {0};
    runner.SetAfterProcedure([&] {
        steps.push_back("after");
        afterOn.push_back(std::this_thread::get_id());
        ++checks;
    });
    // Starts at -1, so a caller that never got as far as reading the counter can't pass for one
    // that saw no check.
    int checksSeenByCaller = -1;
    handOverAndServe(
        runner, [&] { steps.push_back("handed over"); }, [&] { checksSeenByCaller = checks.load(); });
    EXPECT_EQ(checksSeenByCaller, 1) << "the caller goes on only after the check";
    // Called on the processing thread itself, so it runs directly, yet the check follows it as
    // well.
    runner.Run([&] { steps.push_back("at once"); });
    EXPECT_EQ(steps, (std::vector<std::string> {"handed over", "after", "at once", "after"}));
    EXPECT_EQ(afterOn, (std::vector<std::thread::id>(2, std::this_thread::get_id())));

    runner.SetProcessingThread({});
    std::thread other([&] { runner.Run([] {}); }); // runs it itself: no check there
    other.join();
    runner.SetAfterProcedure(nullptr);
    runner.Run([] {});
    // Neither of the last two runs adds to the 2: the first had no processing thread, the second
    // no check set.
    EXPECT_EQ(checks.load(), 2);
}

TEST(RunInMainThreadTest, AProcedureOfAnyThreadRunsOnTheReportersExceptionThread)
{
    StopExceptionThread(); // a thread of its own, whatever ran before in this process
    MainThreadRunner().SetShuttingDown(false);
    ASSERT_TRUE(StartExceptionThread());
    std::uint32_t ranOn = 0;
    std::thread caller([&] {
        RunInMainThread([&] {
            ranOn = CurrentTid();
            throw std::runtime_error("swallowed");
        });
    });
    // The join comes before ranOn is read, so the write from the other thread is complete and
    // visible.
    caller.join();
    EXPECT_EQ(ranOn, ExceptionThreadId());
    StopExceptionThread();
    RunInMainThread([&] { ranOn = CurrentTid(); });
    EXPECT_EQ(ranOn, CurrentTid()) << "without the exception thread, at once";
    MainThreadRunner().SetShuttingDown(true);
    ranOn = 0;
    RunInMainThread([&] { ranOn = CurrentTid(); });
    // The runner is shared by the whole process, so the flag is cleared again before the check,
    // and later tests can run procedures.
    MainThreadRunner().SetShuttingDown(false);
    EXPECT_EQ(ranOn, 0u) << "nothing while the reporter shuts down";
}

} // namespace
} // namespace crashtrap
