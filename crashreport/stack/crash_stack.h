#pragma once

// Call stacks: TCrashStackEntry (one call site or address, resolved to module, unit, class,
// procedure and line) and TCrashStackList (the walks of one or more threads, most recent call first
// within each thread's run).
//
// A walk follows the frame-pointer chain (the code is built with frame pointers) from the given
// frame pointer, then scans the rest of the stack for values that point just behind a call
// instruction. Every read goes through a MemoryReader: a bad stack never faults the walk.

#include "crashreport/os/safe_memory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace crashtrap {

struct TCrashModuleInfo;

constexpr std::uint64_t kMaxStackScanBytes = 102400;
constexpr std::size_t kMaxStackEntries = 1025;

struct TCrashStackEntry {
    std::uint8_t kind = 0; // 0 nothing known, 1 module, 2 procedure, 3 unit and procedure, 4 line
    TCrashModuleInfo *module = nullptr;
    std::uint64_t moduleHandle = 0; // kept for entries whose module list entry is gone
    std::string moduleFileName;
    std::uint32_t threadId = 0;
    std::uint8_t threadFlag = 0;
    std::uint8_t exceptionEntry = 0;
    std::uint8_t leak = 0;
    std::string leakType;
    std::uint32_t leakTotalSize = 0;
    std::uint32_t leakCount = 0;
    std::uint64_t address = 0;
    std::string unitName;
    std::string className;
    std::string procedureName;
    std::int32_t line = 0;
    std::int32_t lineOffset = 0;
    std::string description;
};

using TCrashStackList = std::vector<TCrashStackEntry>;

struct TStackWalkState {
    TCrashStackList *list = nullptr;
    std::uint32_t acceptedKinds = 31; // bit k: kind k accepted
    int maxCount = -1;                // -1: no limit
    int skipCount = -1;               // -1: no window
    bool followThunks = true;
    bool resolveNames = true;
    std::uint8_t threadFlag = 0;
    std::uint32_t threadId = 0;
    int seen = 0;
    int added = 0;
};

struct TStackWalkRequest {
    std::optional<std::uint64_t> exceptionAddress;
    std::uint64_t stackStart = 0;
    std::uint64_t stackTop = 0;
    std::uint64_t framePointer = 0; // 0: scan only
    std::uint32_t acceptedKinds = 31;
    int maxCount = -1;
    int skipCount = -1;
    bool followThunks = true;
    bool resolveNames = true;
    std::uint8_t threadFlag = 0;
    std::uint32_t threadId = 0;
};

// Looks an address up; never fails, the worst result is kind 0.
void GetAddressInfo(std::uint64_t address, std::uint32_t threadId, TCrashStackEntry &entry,
                    std::uint8_t exceptionEntry, std::uint8_t threadFlag);

// Builds one entry and appends it when it passes the cap, the kind filter and the window.
void AddStackItem(std::uint64_t address, std::uint8_t exceptionEntry, TStackWalkState &state);

// Appends the call sites of one stack to `list` and post-processes the appended part.
void WalkStack(TCrashStackList &list, const TStackWalkRequest &request, const MemoryReader &memory);
TCrashStackList GetCallStack(const TStackWalkRequest &request, const MemoryReader &memory);

// The post-processing of the entries from `startIndex` on: repeated call sites hidden, entries
// between a procedure's entry point and its own frame folded.
void PostProcessStack(TCrashStackList &list, std::size_t startIndex);

// The kinds that reports and dialogs show (call-stack options byte).
std::uint32_t GetStackOptionsKinds(std::uint8_t callStackOptions);

// "$address - [handle] file - unit - class - procedure - line[offset]".
std::string FormatAddress(std::uint64_t address);
// The calling thread's stack, one line per entry (see the report of an internal error).
std::string FormatStackForInternalError();

} // namespace crashtrap
