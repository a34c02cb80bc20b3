#pragma once

// The tables of a report: the call stack of every thread, the loaded modules and the running
// processes, each "Title:" over a dash line, a title row, rows of values padded to the widest value
// of their column, and a closing dash line. Pure functions, any thread.

#include "crashreport/stack/crash_stack.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

struct TCrashModuleInfo;
struct TCrashProcessInfo;

using TMessageTextFn = std::function<std::string(int)>;

// What the thread title tells about a thread; Known false shows "??" as the priority.
struct TThreadTitleInfo {
    bool Known = false;
    std::string Priority;
    std::string ClassName;
    bool Main = false;
    std::string Name;
};
using TThreadInfoFn = std::function<TThreadTitleInfo(std::uint32_t threadId)>;

// "Exception Thread: ID=12; Priority=Normal; [Main] (name)", or the memory-leak title of a leak entry.
std::string ThreadTitle(const TCrashStackEntry &entry, const TThreadInfoFn &threads,
                        const TMessageTextFn &text);

// Addresses: 16 upper-case hexadecimal digits.
std::string HexAddress(std::uint64_t value, int digits = 16);

// The call-stack section: only entries whose kind is in `kinds` (bit k for kind k).
std::string CallStackToText(const TCrashStackList &list, std::uint32_t kinds, const TThreadInfoFn &threads,
                            const TMessageTextFn &text);

// Without `full` (log option 0x10 off) only the title over its dash line.
std::string ModulesToText(const std::vector<const TCrashModuleInfo *> &modules, bool full,
                          const TMessageTextFn &text);
std::string ProcessesToText(const std::vector<TCrashProcessInfo> &processes, bool full,
                            const TMessageTextFn &text);

// The priority class name of a Windows-style priority class value; empty for others.
std::string PriorityClassName(std::uint32_t priorityClass);

} // namespace crashtrap
