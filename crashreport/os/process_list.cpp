/*
 * Builds a table of the machine's processes by walking the numeric directories of /proc.
 * EnumerateProcesses hands each pid to readProcess, which parses that process's stat file, has
 * PriorityClassFor turn policy and nice value into a class code, and resolves the exe link for the
 * path. A process whose stat cannot be read or parsed is dropped instead of being listed half
 * filled. No state is kept between calls.
 */
#include "crashreport/os/process_list.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace crashtrap {
namespace {

bool readFile(const std::string &name, std::string &text)
{
    std::ifstream file(name);
    if (!file)
        return false;
    std::ostringstream data;
    data << file.rdbuf();
    text = data.str();
    return true;
}

// One process from /proc/<pid>; false when it ended meanwhile.
bool readProcess(std::uint32_t pid, SystemProcess &process)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    std::string stat;
    if (!readFile(dir + "stat", stat))
        return false;
    // The name in parentheses may hold blanks and parentheses: the fields start after the last ")".
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::vector<std::string> values; // values[0] is field 3 (state)
    while (fields >> field)
        values.push_back(field);
    // The highest field used is 41, the policy, at values[38], so 39 values are the least that
    // keep the indexes below in range.
    if (values.size() < 41 - 2)
        return false;
    const int nice = std::atoi(values[19 - 3].c_str());
    const int policy = std::atoi(values[41 - 3].c_str());
    process.pid = pid;
    process.threads = static_cast<std::uint32_t>(std::strtoul(values[20 - 3].c_str(), nullptr, 10));
    process.priorityClass = PriorityClassFor(policy, nice);
    // Field 24 counts resident pages, not bytes: 512 pages of 4096 bytes give 2097152.
    process.memory = std::strtoull(values[24 - 3].c_str(), nullptr, 10) *
                     static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    char path[PATH_MAX];
    // readlink does not terminate the string, so n carries the length. It fails for a kernel
    // thread or without the privileges, and the name between the parentheses stands in.
    const ssize_t n = readlink((dir + "exe").c_str(), path, sizeof path - 1);
    if (n > 0)
        process.path.assign(path, n);
    else
        process.path = stat.substr(open + 1, close - open - 1);
    return true;
}

} // namespace

std::uint32_t PriorityClassFor(int policy, int nice)
{
    // The policy is tested first because a nice value has no effect on a real-time thread.
    if (policy == SCHED_FIFO || policy == SCHED_RR)
        return kRealtimePriorityClass;
    if (nice <= -10)
        return kHighPriorityClass;
    if (nice < 0)
        return kAboveNormalPriorityClass;
    if (nice == 0)
        return kNormalPriorityClass;
    if (nice < 10)
        return kBelowNormalPriorityClass;
    return kIdlePriorityClass;
}

std::vector<SystemProcess> EnumerateProcesses()
{
    std::vector<SystemProcess> processes;
    DIR *proc = opendir("/proc");
    if (!proc)
        return processes;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        // A name must be digits to its end: "self" stops strtoul at once.
        if (end == entry->d_name || *end != '\0' || pid == 0)
            continue;
        SystemProcess process;
        if (readProcess(static_cast<std::uint32_t>(pid), process))
            processes.push_back(std::move(process));
    }
    closedir(proc);
    return processes;
}

std::uint32_t ParentProcessId()
{
    return static_cast<std::uint32_t>(getppid());
}

} // namespace crashtrap
