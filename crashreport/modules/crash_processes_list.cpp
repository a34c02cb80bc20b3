/*
 * Rebuilds the list of running processes from the system's enumeration, moving the paths out of
 * it, and gives access to the one process-wide list, which is created on first use.
 */
#include "crashreport/modules/crash_processes_list.h"

#include "crashreport/core/never_destroyed.h"
#include "crashreport/os/process_list.h"

#include <algorithm>

namespace crashtrap {

void TCrashProcessesList::RefreshProcesses()
{
    items_.clear();
    for (SystemProcess &process : EnumerateProcesses()) {
        TCrashProcessInfo info;
        info.processId = process.pid;
        info.path = std::move(process.path);
        info.priorityClass = process.priorityClass;
        info.memory = process.memory;
        info.threads = process.threads;
        items_.push_back(std::move(info));
    }
    // The order of the enumeration is not relied on; ids are compared as numbers.
    std::sort(items_.begin(), items_.end(),
              [](const auto &a, const auto &b) { return a.processId < b.processId; });
}

TCrashProcessesList &CrashProcessesList()
{
    static NeverDestroyed<TCrashProcessesList> list;
    return list.get();
}

std::uint32_t GetParentProcessId()
{
    return ParentProcessId();
}

} // namespace crashtrap
