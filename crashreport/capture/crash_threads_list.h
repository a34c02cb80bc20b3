#pragma once

// TCrashThreadsList: every thread of the program created while the reporter is installed (and the
// main thread), with its parent, stack top and where it was created. A fixed table of slots claimed
// and released with atomic operations, so that a signal handler can look a thread up without a
// lock; lookups scan from the last slot backwards.

#include "crashreport/capture/exception_info.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace crashtrap {

struct TCrashThreadEntry {
    std::uint32_t ThreadId = 0;
    std::uint32_t ParentThreadId = 0;
    std::uint64_t StackTop = 0;
    pthread_t Handle {};
    TRaiseFrames CreationFrames;
};

class TCrashThreadsList {
public:
    static constexpr int kCapacity = 4096;

    // False when the table is full (the thread is then simply not listed).
    bool Add(const TCrashThreadEntry &entry);
    void Remove(std::uint32_t threadId);
    // A copy of the entry; false when the thread is not listed. Safe in a signal handler.
    bool Find(std::uint32_t threadId, TCrashThreadEntry &entry) const;
    // Copies of all listed entries, in slot order (not for signal handlers).
    std::vector<TCrashThreadEntry> Entries() const;
    int Count() const;

private:
    struct Slot {
        std::atomic<std::uint32_t> Id {0}; // 0 free, kClaimed being filled
        TCrashThreadEntry Entry;
    };
    static constexpr std::uint32_t kClaimed = 0xFFFFFFFF;
    Slot slots_[kCapacity];
    std::atomic<int> high_ {0}; // one past the highest slot ever used
};

TCrashThreadsList &CrashThreadsList();

} // namespace crashtrap
