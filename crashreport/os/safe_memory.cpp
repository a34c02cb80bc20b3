/*
 * Checks addresses against ranges parsed once, in the constructor, and leaves the copying to the
 * kernel. Read asks Readable first, so memory mapped at fresh addresses after construction is
 * refused. If the maps file cannot be opened the list stays empty, and then every read of one byte
 * or more fails.
 */
#include "crashreport/os/safe_memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace crashtrap {

ProcessMemory::ProcessMemory()
{
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s", &start, &end, perms) != 3 || perms[0] != 'r')
            continue;
        // Touching ranges are joined because Readable looks at a single range: 1000-2000 and
        // 2000-3000 become 1000-3000, and a read across 2000 passes.
        if (!ranges_.empty() && ranges_.back().second == start)
            ranges_.back().second = end;
        else
            ranges_.emplace_back(start, end);
    }
    std::fclose(maps);
    std::sort(ranges_.begin(), ranges_.end());
}

bool ProcessMemory::Readable(std::uint64_t address, std::size_t size) const
{
    // The sum wraps below address when the span runs past the top of the address space. Zero bytes
    // count as readable anywhere.
    if (size == 0 || address + size < address)
        return size == 0;
    // This finds the first range starting after address, so the one before it is the only
    // candidate.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                               [](std::uint64_t a, const auto &r) { return a < r.first; });
    if (it == ranges_.begin())
        return false;
    --it;
    return address >= it->first && address + size <= it->second;
}

std::uint64_t ProcessMemory::RangeEnd(std::uint64_t address) const
{
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                               [](std::uint64_t a, const auto &r) { return a < r.first; });
    if (it == ranges_.begin())
        return 0;
    --it;
    return address < it->second ? it->second : 0;
}

bool ProcessMemory::Read(std::uint64_t address, void *out, std::size_t size) const
{
    if (!Readable(address, size))
        return false;
    // A range unmapped since the snapshot still cannot fault: the kernel copies.
    iovec local {out, size};
    iovec remote {reinterpret_cast<void *>(address), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

} // namespace crashtrap
