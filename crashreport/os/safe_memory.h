#pragma once

// Reading memory that may not be mapped without ever faulting: the stack walk and the call-site
// recognizer read through a MemoryReader. ProcessMemory answers from a snapshot of /proc/self/maps
// (readable ranges) and copies with process_vm_readv, which reports EFAULT instead of faulting.
// Any thread; one reader is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace crashtrap {

class MemoryReader {
public:
    virtual ~MemoryReader() = default;
    // True when all `size` bytes at `address` are readable.
    virtual bool Readable(std::uint64_t address, std::size_t size) const = 0;
    // Copies `size` bytes; false (and nothing promised in `out`) when any of them is unreadable.
    virtual bool Read(std::uint64_t address, void *out, std::size_t size) const = 0;

    template <class T> bool ReadValue(std::uint64_t address, T &value) const
    {
        return Read(address, &value, sizeof value);
    }
};

class ProcessMemory : public MemoryReader {
public:
    ProcessMemory(); // takes the snapshot of the readable ranges
    bool Readable(std::uint64_t address, std::size_t size) const override;
    bool Read(std::uint64_t address, void *out, std::size_t size) const override;
    // The end of the readable range holding `address` (a thread's stack top for its stack pointer);
    // 0 when the address is not readable.
    std::uint64_t RangeEnd(std::uint64_t address) const;

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_; // [start, end), sorted, merged
};

} // namespace crashtrap
