#pragma once

// TCrashProcessInfo and the process-wide TCrashProcessesList: the running processes that the report
// and the dialogs show, sorted by process id. Linux has no version resource: description and version
// stay empty. Changed only under the processing lock.

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

struct TCrashProcessInfo {
    std::uint32_t processId = 0;
    std::string path;
    std::string description;
    std::string version;
    std::uint32_t priorityClass = 0;
    std::uint64_t memory = 0; // resident set in bytes
    std::uint32_t threads = 0;
};

class TCrashProcessesList {
public:
    void RefreshProcesses();
    const std::vector<TCrashProcessInfo> &Items() const { return items_; }

private:
    std::vector<TCrashProcessInfo> items_;
};

TCrashProcessesList &CrashProcessesList();

// The parent of this process; 0 when not found.
std::uint32_t GetParentProcessId();

} // namespace crashtrap
