#include "platform/process/processes.h"

#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t startSleeper()
{
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Wait until the child runs sleep, not our own image any more.
    for (int i = 0; i < 200 && platform::processExecutable(pid).find("sleep") == std::string::npos; ++i)
        QThread::msleep(10);
    return pid;
}

// True when the child was killed by SIGKILL; reaps it.
bool reapKilled(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(Processes, ExecutableOfAProcess)
{
    EXPECT_EQ(platform::processExecutable(getpid()),
              std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(platform::processExecutable(0x7ffffff0), "");
}

TEST(Processes, OnlyTheExpectedProgramIsTerminated)
{
    pid_t sleeper = startSleeper();
    EXPECT_EQ(platform::terminateIfRunning(sleeper, "/opt/elsewhere/Ferlio", 0, 2000),
              platform::TerminateResult::NotRunning);
    EXPECT_EQ(kill(sleeper, 0), 0) << "a process that is not ours must survive";
    EXPECT_EQ(platform::terminateIfRunning(sleeper, platform::processExecutable(sleeper), 10, 2000),
              platform::TerminateResult::Ended);
    EXPECT_TRUE(reapKilled(sleeper));
    EXPECT_EQ(platform::terminateIfRunning(getpid(), platform::processExecutable(getpid()), 0, 0),
              platform::TerminateResult::NotRunning);
}

// An upgrade may find the old instance running a program file that was replaced meanwhile.
TEST(Processes, AProgramWhoseFileWasReplacedIsStillOurs)
{
    QTemporaryDir dir;
    const std::string program = dir.path().toStdString() + "/Ferlio";
    std::filesystem::copy_file("/bin/sleep", program);
    pid_t old = fork();
    if (old == 0) {
        execl(program.c_str(), "Ferlio", "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 200 && platform::processExecutable(old) != program; ++i)
        QThread::msleep(10);
    ASSERT_EQ(platform::processExecutable(old), program);
    std::filesystem::copy_file("/bin/sleep", program + ".new");
    std::filesystem::rename(program + ".new", program);
    ASSERT_EQ(platform::processExecutable(old), program + " (deleted)");
    EXPECT_EQ(platform::terminateIfRunning(old, dir.path().toStdString() + "/Other", 0, 2000),
              platform::TerminateResult::NotRunning);
    EXPECT_EQ(platform::terminateIfRunning(old, program, 10, 2000), platform::TerminateResult::Ended);
    EXPECT_TRUE(reapKilled(old));
}

TEST(Processes, TerminateAndWait)
{
    pid_t sleeper = startSleeper();
    EXPECT_EQ(platform::terminateAndWait(sleeper, 0, 2000), platform::TerminateResult::Ended);
    EXPECT_TRUE(reapKilled(sleeper));
    EXPECT_EQ(platform::terminateAndWait(sleeper, 0, 0), platform::TerminateResult::NotRunning);
    EXPECT_EQ(platform::terminateAndWait(0, 0, 0), platform::TerminateResult::NotRunning);
}

TEST(Processes, StartDetachedRunsInItsFolder)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string script = folder + "/tool.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" > \"$PWD/started.txt\"\n";
    chmod(script.c_str(), 0755);
    ASSERT_TRUE(platform::startDetached(script, {"hello world"}, folder));
    // The shell makes the file before it writes the line: wait for the whole line.
    const auto written = [&] {
        std::ifstream in(folder + "/started.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (int i = 0; i < 6000 && written().find('\n') == std::string::npos; ++i)
        QThread::msleep(10);
    EXPECT_EQ(written(), "hello world\n");
    EXPECT_FALSE(platform::startDetached(folder + "/missing", {}));
    EXPECT_FALSE(platform::startDetached(script, {}, folder + "/no-such-folder"));
}

} // namespace
