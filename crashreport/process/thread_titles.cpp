#include "crashreport/process/thread_titles.h"

#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <unistd.h>

namespace crashtrap {

TThreadTitleInfo LinuxThreadInfo(std::uint32_t threadId)
{
    TThreadTitleInfo info;
    const std::string task = "/proc/self/task/" + std::to_string(threadId);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return info;
    // Fields after the name in parentheses: state is field 3, nice field 19, policy field 41.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> values;
    for (std::string v; fields >> v;)
        values.push_back(v);
    if (values.size() < 39)
        return info;
    const int nice = std::stoi(values[16]);
    const int policy = std::stoi(values[38]);
    info.Known = true;
    info.Priority = policy == SCHED_FIFO || policy == SCHED_RR ? "Real-Time"
                    : nice <= -11                              ? "High"
                    : nice < 0                                 ? "Above-Normal"
                    : nice == 0                                ? "Normal"
                    : nice <= 10                               ? "Below-Normal"
                                                               : "Low";
    info.Main = threadId == static_cast<std::uint32_t>(::getpid());
    std::ifstream comm(task + "/comm");
    std::getline(comm, info.Name);
    return info;
}

std::vector<std::uint32_t> ProcessThreadIds()
{
    std::vector<std::uint32_t> ids;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task", ec))
        ids.push_back(static_cast<std::uint32_t>(std::stoul(entry.path().filename().string())));
    return ids;
}

} // namespace crashtrap
