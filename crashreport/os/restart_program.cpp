/*
 * Records how the program was started and can later start it again the same way.
 * StartupRestartCommand fills a TRestartCommand from /proc and the current folder, and
 * RestartProgram passes it to a spawn function, SpawnRestart by default, before ending the
 * process. The spawn result is ignored, so a failed restart still ends in the exit.
 */
#include "crashreport/os/restart_program.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace crashtrap {

std::string RunningExecutable()
{
    constexpr const char *self = "/proc/self/exe";
    std::error_code ec;
    const std::string path = std::filesystem::read_symlink(self, ec).string();
    struct stat running {
    }, named {};
    // The link's text alone proves nothing: after a removal it ends in " (deleted)", and after a
    // replacement it names another file. Equal device and inode numbers show that the path still
    // leads to the running file.
    if (ec || path.empty() || ::stat(self, &running) != 0 || ::stat(path.c_str(), &named) != 0 ||
        running.st_dev != named.st_dev || running.st_ino != named.st_ino)
        return self;
    return path;
}

TRestartCommand StartupRestartCommand()
{
    TRestartCommand command;
    command.Executable = RunningExecutable();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
        // Each argument ends in a NUL, so "app", NUL, "-x", NUL gives two entries, and an empty
        // argument between two NULs is kept.
        const auto end = all.find('\0', start);
        command.Arguments.push_back(
            all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer))
        command.StartFolder = buffer;
    return command;
}

bool SpawnRestart(const TRestartCommand &command)
{
    const std::string &path = command.Executable;
    std::vector<char *> argv;
    // argv only borrows these strings, so command must stay unchanged until posix_spawn returns.
    for (const auto &arg : command.Arguments)
        argv.push_back(const_cast<char *>(arg.c_str()));
    if (argv.empty())
        argv.push_back(const_cast<char *>(path.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a group numbered by its own pid, so signals sent to
    // this process's group do not reach it.
    posix_spawnattr_setpgroup(&attr, 0);
    if (!command.StartFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, command.StartFolder.c_str());
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

void RestartProgram(bool restart, const TRestartCommand &command,
                    const std::function<bool(const TRestartCommand &)> &spawn,
                    const std::function<void(int)> &exit)
{
    if (restart && spawn)
        spawn(command);
    // _exit skips atexit handlers and static destructors, which could hang or crash in a failing
    // process.
    if (exit)
        exit(1);
    else
        ::_exit(1);
}

} // namespace crashtrap
