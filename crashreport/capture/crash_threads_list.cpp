#include "crashreport/capture/crash_threads_list.h"

#include <type_traits>

namespace crashtrap {

bool TCrashThreadsList::Add(const TCrashThreadEntry &entry)
{
    for (int i = 0; i < kCapacity; ++i) {
        std::uint32_t expected = 0;
        if (!slots_[i].Id.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire))
            continue;
        slots_[i].Entry = entry;
        slots_[i].Id.store(entry.ThreadId, std::memory_order_release);
        int high = high_.load();
        while (high < i + 1 && !high_.compare_exchange_weak(high, i + 1)) {
        }
        return true;
    }
    return false;
}

void TCrashThreadsList::Remove(std::uint32_t threadId)
{
    for (int i = high_.load() - 1; i >= 0; --i) {
        std::uint32_t expected = threadId;
        if (slots_[i].Id.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) {
            slots_[i].Entry = TCrashThreadEntry {};
            slots_[i].Id.store(0, std::memory_order_release);
            return;
        }
    }
}

bool TCrashThreadsList::Find(std::uint32_t threadId, TCrashThreadEntry &entry) const
{
    for (int i = high_.load() - 1; i >= 0; --i)
        if (slots_[i].Id.load(std::memory_order_acquire) == threadId) {
            entry = slots_[i].Entry;
            return true;
        }
    return false;
}

std::vector<TCrashThreadEntry> TCrashThreadsList::Entries() const
{
    std::vector<TCrashThreadEntry> out;
    for (int i = 0; i < high_.load(); ++i) {
        const std::uint32_t id = slots_[i].Id.load(std::memory_order_acquire);
        if (id != 0 && id != kClaimed)
            out.push_back(slots_[i].Entry);
    }
    return out;
}

int TCrashThreadsList::Count() const
{
    int count = 0;
    for (int i = 0; i < high_.load(); ++i) {
        const std::uint32_t id = slots_[i].Id.load(std::memory_order_acquire);
        count += id != 0 && id != kClaimed;
    }
    return count;
}

TCrashThreadsList &CrashThreadsList()
{
    // Constant-initialized, so no constructor runs: the list is 1.7 MB of zero pages, and writing
    // its zeros at start made the kernel hand every page in at once (hundreds of page faults).
    // Nothing to destroy either, so it outlives the program's other statics at exit.
    static_assert(std::is_trivially_destructible_v<TCrashThreadsList>);
    static constinit TCrashThreadsList list;
    return list;
}

} // namespace crashtrap
