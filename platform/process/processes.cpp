#include "platform/process/processes.h"

#include "platform/diag/problem_log.h"
#include "platform/fs/scoped_fd.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int sig)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

std::string resolved(const std::string &path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

TerminateResult terminateHeld(int pidfd, pid_t pid, int pauseMs, int waitMs)
{
    if (pidfdSendSignal(pidfd, SIGKILL) != 0) {
        if (errno == ESRCH)
            return TerminateResult::NotRunning;
        logProblem("Cannot terminate process " + std::to_string(pid) + ": " + std::strerror(errno));
        return TerminateResult::Failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    pollfd p {pidfd, POLLIN, 0};
    int n;
    do
        n = poll(&p, 1, waitMs);
    while (n < 0 && errno == EINTR);
    return n > 0 ? TerminateResult::Ended : TerminateResult::StillRunning;
}

} // namespace

std::string processExecutable(pid_t pid)
{
    char buffer[PATH_MAX];
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, n) : std::string();
}

TerminateResult terminateAndWait(pid_t pid, int pauseMs, int waitMs)
{
    if (pid <= 0)
        return TerminateResult::NotRunning;
    ScopedFd pidfd(pidfdOpen(pid));
    if (pidfd.get() < 0)
        return errno == ESRCH ? TerminateResult::NotRunning : TerminateResult::Failed;
    return terminateHeld(pidfd.get(), pid, pauseMs, waitMs);
}

TerminateResult terminateIfRunning(pid_t pid, const std::string &expectedExecutable, int pauseMs, int waitMs)
{
    if (pid <= 0 || pid == getpid())
        return TerminateResult::NotRunning;
    ScopedFd pidfd(pidfdOpen(pid));
    if (pidfd.get() < 0)
        return errno == ESRCH ? TerminateResult::NotRunning : TerminateResult::Failed;
    // Checked after the pidfd is held, so the process examined is the one that would be killed.
    std::string running = processExecutable(pid);
    // A program whose file was replaced while it ran still counts as that program.
    const std::string deleted = " (deleted)";
    std::string runningFile = running;
    if (runningFile.size() > deleted.size() &&
        runningFile.compare(runningFile.size() - deleted.size(), deleted.size(), deleted) == 0)
        runningFile.resize(runningFile.size() - deleted.size());
    if (running.empty() || resolved(runningFile) != resolved(expectedExecutable)) {
        logProblem("Process " + std::to_string(pid) + " (" + (running.empty() ? "unknown" : running) +
                   ") is not " + expectedExecutable + ": left alone");
        return TerminateResult::NotRunning;
    }
    return terminateHeld(pidfd.get(), pid, pauseMs, waitMs);
}

bool startDetached(const std::string &program, const std::vector<std::string> &args,
                   const std::string &workingFolder)
{
    std::vector<std::string> argvStore;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        logProblem("startDetached(" + program + "): " + std::strerror(errno));
        return false;
    }
    ScopedFd reportRead(ends[0]);
    ScopedFd reportWrite(ends[1]);
    pid_t child = fork();
    if (child < 0) {
        int err = errno;
        logProblem("startDetached(" + program + "): " + std::strerror(err));
        return false;
    }
    if (child == 0) {
        setsid();
        pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild < 0 ? 1 : 0);
        int err = 0;
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
            err = errno;
        if (err == 0) {
            execvp(program.c_str(), argv.data());
            err = errno;
        }
        ssize_t ignored = write(reportWrite.get(), &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    reportWrite.reset();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do
        n = read(reportRead.get(), &err, sizeof err);
    while (n < 0 && errno == EINTR);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || n > 0) {
        logProblem("startDetached(" + program + "): " + std::strerror(n > 0 ? err : ECHILD));
        return false;
    }
    return true;
}

} // namespace platform
