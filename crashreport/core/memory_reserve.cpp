#include "crashreport/core/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace crashtrap {

namespace {

std::atomic<void *> reserve {nullptr};
std::new_handler previous = nullptr;

void onOutOfMemory()
{
    // A failed allocation is retried after the handler returns; without a block to give, pass on.
    if (!ReleaseMemoryReserve()) {
        if (previous)
            previous();
        else
            throw std::bad_alloc();
    }
}

} // namespace

void ReserveMemory()
{
    if (reserve.load())
        return;
    void *block = std::malloc(kMemoryReserveSize);
    if (!block)
        return;
    std::memset(block, 0, kMemoryReserveSize);
    reserve.store(block);
    previous = std::set_new_handler(onOutOfMemory);
}

bool ReleaseMemoryReserve()
{
    void *block = reserve.exchange(nullptr);
    if (!block)
        return false;
    std::free(block);
    std::set_new_handler(previous);
    return true;
}

bool IsMemoryReserved()
{
    return reserve.load() != nullptr;
}

} // namespace crashtrap
