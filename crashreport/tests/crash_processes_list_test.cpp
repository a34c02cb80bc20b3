/*
 * Checks how scheduling policy and nice value turn into a priority class, then compares the
 * process list with real processes. The second test starts a child with an awkward name and a
 * second thread of its own, waits until the child has become sleep, refreshes the shared list and
 * looks up both processes by id. The thread and the child must outlive the refresh, so they are
 * released only after the checks.
 */
#include "crashreport/modules/crash_processes_list.h"
#include "crashreport/os/process_list.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

// posix_spawnp takes the environment as an argument, and POSIX leaves it to the program to declare
// this variable.
extern char **environ;

namespace crashtrap {
namespace {

TEST(CrashProcessesList, PriorityClassFromPolicyAndNice)
{
    struct Case {
        int policy, nice;
        std::uint32_t priorityClass;
    };
    // The rows sit on the borders. A real-time policy wins whatever the nice value, as SCHED_RR
    // with 10 shows; otherwise -20 to -10 is high, -9 to -1 above normal, 0 normal, 1 to 9 below
    // normal, and 10 or more idle.
    const Case cases[] = {
        {SCHED_FIFO, 0, kRealtimePriorityClass},      {SCHED_RR, 10, kRealtimePriorityClass},
        {SCHED_OTHER, -20, kHighPriorityClass},       {SCHED_OTHER, -10, kHighPriorityClass},
        {SCHED_OTHER, -9, kAboveNormalPriorityClass}, {SCHED_OTHER, -1, kAboveNormalPriorityClass},
        {SCHED_OTHER, 0, kNormalPriorityClass},       {SCHED_BATCH, 1, kBelowNormalPriorityClass},
        {SCHED_OTHER, 9, kBelowNormalPriorityClass},  {SCHED_OTHER, 10, kIdlePriorityClass},
        {SCHED_IDLE, 19, kIdlePriorityClass},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PriorityClassFor(c.policy, c.nice), c.priorityClass) << c.policy << " " << c.nice;
}

TEST(CrashProcessesList, RealProcesses)
{
    // A child at nice 5 whose name holds a blank and a parenthesis, as /proc/<pid>/stat shows it.
    char pattern[] = "/tmp/ct_procs_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    // The kernel names a process after the file it executes, so stat shows "(sl) x (y)". A parser
    // that stops at the first parenthesis or splits at blanks would take the wrong fields for
    // thread count and priority.
    const std::string oddName = dir + "/sl) x (y";
    ASSERT_EQ(symlink("/bin/sleep", oddName.c_str()), 0);
    pid_t child = 0;
    const char *argv[] = {"nice", "-n", "5", oddName.c_str(), "30", nullptr};
    // nice replaces itself with the target by exec, so child stays the process id of the sleep.
    ASSERT_EQ(posix_spawnp(&child, "nice", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
    // A second thread of ours that lives until the list was read.
    std::promise<void> release;
    std::thread worker([done = release.get_future()] { done.wait(); });
    const std::string childExe = "/proc/" + std::to_string(child) + "/exe";
    // Until the exec is done the exe link names another program. readlink adds no terminator,
    // hence the zeroed buffer and the size less one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            char target[4096] = {};
            return readlink(childExe.c_str(), target, sizeof target - 1) > 0 &&
                   std::string(target).ends_with("/sleep");
        },
        20000))
        << "nice did not exec sleep";

    TCrashProcessesList &list = CrashProcessesList();
    list.RefreshProcesses();
    const auto &items = list.Items();
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                               [](const auto &a, const auto &b) { return a.processId < b.processId; }));
    const auto find = [&](std::uint32_t pid) {
        return std::find_if(items.begin(), items.end(), [&](const auto &p) { return p.processId == pid; });
    };
    const auto self = find(static_cast<std::uint32_t>(getpid()));
    ASSERT_NE(self, items.end());
    EXPECT_GE(self->threads, 2u);
    EXPECT_GT(self->memory, 1024u * 1024u);
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(self->path, exe);
    EXPECT_TRUE(self->description.empty());
    EXPECT_TRUE(self->version.empty());

    const auto sleeper = find(static_cast<std::uint32_t>(child));
    ASSERT_NE(sleeper, items.end());
    // The path is that of the real binary, not of the symbolic link it was started by.
    EXPECT_TRUE(sleeper->path.ends_with("/sleep")) << sleeper->path;
    EXPECT_EQ(sleeper->threads, 1u);
    // -1 is a valid nice value as well as the error result, so only errno tells them apart.
    errno = 0;
    const int sleeperNice = getpriority(PRIO_PROCESS, static_cast<id_t>(child)); // the runner's plus ours
    ASSERT_EQ(errno, 0);
    // nice adds to the inherited value: from 0 the child gets 5, below normal, but from 5 it gets
    // 10, idle. The expected class is therefore computed and not fixed.
    EXPECT_EQ(sleeper->priorityClass, PriorityClassFor(SCHED_OTHER, sleeperNice));

    EXPECT_EQ(GetParentProcessId(), static_cast<std::uint32_t>(getppid()));
    release.set_value();
    worker.join();
    kill(child, SIGKILL);
    // Reaps the killed child, which would otherwise remain as a zombie. The link goes next, as
    // rmdir needs an empty folder.
    waitpid(child, nullptr, 0);
    unlink(oddName.c_str());
    rmdir(dir.c_str());
}

} // namespace
} // namespace crashtrap
