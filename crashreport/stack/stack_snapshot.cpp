/*
 * Keeps one process-wide copy of a thread's stack and later serves it as memory. SnapshotStack
 * overwrites the copy under snapshotLock, and LastStackSnapshot returns it by value under the same
 * lock, so a walk has its own bytes while another thread takes a new snapshot. SnapshotMemory
 * refers to such a snapshot, which has to outlive it, and sends reads not wholly inside the copy
 * to the live process.
 */
#include "crashreport/stack/stack_snapshot.h"

#include "crashreport/core/never_destroyed.h"
#include "crashreport/os/thread_stack.h"
#include "crashreport/stack/call_site.h"
#include "crashreport/stack/crash_stack.h"

#include <cstring>
#include <mutex>

namespace crashtrap {
namespace {

std::mutex snapshotLock;
StackSnapshot &snapshot()
{
    static NeverDestroyed<StackSnapshot> kept;
    return kept.get();
}

} // namespace

void SnapshotStack(std::uint64_t raiseAddress, bool raisedByLibrary, std::uint64_t keptPosition)
{
    const ProcessMemory memory;
    const std::uint64_t sp = CurrentStackPointer();
    const std::uint64_t top = CurrentStackTop();
    std::uint64_t start = keptPosition >= sp && keptPosition < top ? keptPosition : sp;
    const std::uint64_t size = std::min<std::uint64_t>(top - start, kMaxStackScanBytes);
    if (raisedByLibrary) {
        const CallSite site = MatchCallSite(memory, raiseAddress, false);
        if (site.matched)
            raiseAddress = site.address;
    }
    const std::lock_guard<std::mutex> lock(snapshotLock);
    StackSnapshot &kept = snapshot();
    kept.bytes.assign(size, '\0');
    // A failed read leaves no bytes rather than zeros, so later non-empty reads go to the process.
    if (!memory.Read(start, kept.bytes.data(), size))
        kept.bytes.clear();
    kept.start = start;
    kept.framePointer = reinterpret_cast<std::uint64_t>(__builtin_frame_address(0));
    kept.threadId = static_cast<std::uint32_t>(CurrentThreadId());
    kept.raiseAddress = raiseAddress;
}

StackSnapshot LastStackSnapshot()
{
    const std::lock_guard<std::mutex> lock(snapshotLock);
    return snapshot();
}

bool SnapshotMemory::inside(std::uint64_t address, std::size_t size) const
{
    // Comparing with the bytes left avoids an overflowing sum: with start 0x1000 and 0x100 bytes,
    // 8 bytes fit at 0x10F8 but not at 0x10F9.
    return address >= snapshot_.start && address - snapshot_.start <= snapshot_.bytes.size() &&
           size <= snapshot_.bytes.size() - (address - snapshot_.start);
}

bool SnapshotMemory::Readable(std::uint64_t address, std::size_t size) const
{
    return inside(address, size) || process_.Readable(address, size);
}

bool SnapshotMemory::Read(std::uint64_t address, void *out, std::size_t size) const
{
    if (inside(address, size)) {
        std::memcpy(out, snapshot_.bytes.data() + (address - snapshot_.start), size);
        return true;
    }
    return process_.Read(address, out, size);
}

} // namespace crashtrap
