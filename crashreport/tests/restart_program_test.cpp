#include "crashreport/os/restart_program.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace crashtrap {
namespace {

TEST(RestartProgramTest, SpawnsOnlyWhenAskedAndAlwaysExitsWithOne)
{
    const TRestartCommand command {"/proc/self/exe", {"prog", "--x"}, "/"};
    for (bool restart : {true, false}) {
        int spawned = 0, exitCode = -1;
        RestartProgram(
            restart, command,
            [&](const TRestartCommand &c) {
                EXPECT_EQ(c.Arguments, command.Arguments);
                ++spawned;
                // Reports a failed spawn. Exit code 1 is expected all the same, so a failed
                // restart does not keep the program running.
                return false;
            },
            [&](int code) { exitCode = code; });
        EXPECT_EQ(spawned, restart ? 1 : 0);
        EXPECT_EQ(exitCode, 1);
    }
}

TEST(RestartProgramTest, StartupCommandIsThisProcessesCommandLine)
{
    const auto command = StartupRestartCommand();
    ASSERT_FALSE(command.Arguments.empty());
    EXPECT_EQ(command.Executable, std::filesystem::canonical("/proc/self/exe").string());
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(command.StartFolder, cwd);
}

TEST(RestartProgramTest, RealSpawnRunsInTheStartFolderAndOwnGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // Field 5 of /proc/PID/stat is the process group, which equals the pid when a process leads
    // its own group. The pid file is written last, so once it can be read the other two are
    // complete.
    const TRestartCommand command {
        "/bin/sh", {"sh", "-c", "pwd > out; cut -d' ' -f5 /proc/$$/stat > grp; echo $$ > pid"}, folder};
    ASSERT_TRUE(SpawnRestart(command));
    // The child is not waited for by the caller; poll for its output.
    std::string pwd;
    for (int i = 0; i < 500 && pwd.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream pid(folder + "/pid");
        std::string p;
        if (pid >> p)
            std::ifstream(folder + "/out") >> pwd;
    }
    EXPECT_EQ(pwd, folder);
    std::string group, pid;
    std::ifstream(folder + "/grp") >> group;
    std::ifstream(folder + "/pid") >> pid;
    EXPECT_EQ(group, pid);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Run only as the restarted copy of this test program: records its folder and command line.
TEST(RestartProgramTest, RestartedCopy)
{
    const char *marker = std::getenv("CRASHTRAP_RESTART_MARKER");
    if (!marker)
        GTEST_SKIP() << "only run as the restarted program";
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    std::string name;
    std::ifstream("/proc/self/comm") >> name;
    std::ofstream(std::string(marker) + ".tmp") << cwd << "\n"
                                                << StartupRestartCommand().Arguments.size() << "\n"
                                                << name << "\n";
    // A rename within one folder is atomic, so the polling test finds either no marker or a whole
    // one.
    std::rename((std::string(marker) + ".tmp").c_str(), marker);
}

TEST(RestartProgramTest, ThisProgramStartsAgainWithItsCommandLineAndFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string marker = folder + "/marker";
    ::setenv("CRASHTRAP_RESTART_MARKER", marker.c_str(), 1);
    // The filter limits the child to RestartedCopy; without it the child would run this test too
    // and start further copies. The marker variable must be set before the spawn for the child to
    // inherit it.
    TRestartCommand command {StartupRestartCommand().Executable,
                             {"crashreport_tests", "--gtest_filter=RestartProgramTest.RestartedCopy"},
                             folder};
    const bool spawned = SpawnRestart(command);
    ::unsetenv("CRASHTRAP_RESTART_MARKER");
    ASSERT_TRUE(spawned);
    std::string seenFolder;
    std::size_t seenArguments = 0;
    std::string seenName;
    for (int i = 0; i < 1000 && seenFolder.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(marker);
        in >> seenFolder >> seenArguments >> seenName;
    }
    EXPECT_EQ(seenFolder, folder);
    EXPECT_EQ(seenArguments, 2u);
    // Named after its file in process lists, as the program is (never "exe"); the kernel keeps 15.
    EXPECT_EQ(seenName, std::string("crashreport_tests").substr(0, 15));
    // Reaps the children that have ended; with WNOHANG the call returns 0 instead of waiting when
    // one still runs.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

} // namespace
} // namespace crashtrap
