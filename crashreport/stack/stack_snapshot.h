#pragma once

// A copy of the current thread's stack kept for a later walk (the stack of an exception raised by
// the library itself, whose frames are gone by the time the report is made). One process-wide
// snapshot, under its own lock.

#include "crashreport/os/safe_memory.h"

#include <cstdint>
#include <string>

namespace crashtrap {

struct StackSnapshot {
    std::uint64_t start = 0;        // the address the first copied byte had
    std::string bytes;              // up to the stack top, at most 102400 bytes
    std::uint64_t framePointer = 0; // the caller's, for the frame chain of the walk
    std::uint32_t threadId = 0;
    std::uint64_t raiseAddress = 0;
};

// Copies the calling thread's stack from `keptPosition` (or the current stack pointer when that
// lies outside the thread's stack). With `raisedByLibrary` the raise address is a return address
// and moves back to its call instruction.
void SnapshotStack(std::uint64_t raiseAddress, bool raisedByLibrary, std::uint64_t keptPosition = 0);
StackSnapshot LastStackSnapshot();

// Reads the snapshot's range from its copy and every other address from the process.
class SnapshotMemory : public MemoryReader {
public:
    explicit SnapshotMemory(const StackSnapshot &snapshot) : snapshot_(snapshot) {}
    bool Readable(std::uint64_t address, std::size_t size) const override;
    bool Read(std::uint64_t address, void *out, std::size_t size) const override;

private:
    bool inside(std::uint64_t address, std::size_t size) const;
    const StackSnapshot &snapshot_;
    ProcessMemory process_;
};

} // namespace crashtrap
