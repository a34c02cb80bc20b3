// A memory of byte regions at fixed addresses for the stack-walk tests; everything else is unreadable.
#pragma once

#include "crashreport/os/safe_memory.h"

#include <cstring>
#include <map>
#include <string>

namespace crashtrap {

// Regions of bytes at fixed addresses; everything else is unreadable.
class FakeMemory : public MemoryReader {
public:
    void Put(std::uint64_t address, const std::string &bytes) { regions_[address] = bytes; }
    bool Readable(std::uint64_t address, std::size_t size) const override
    {
        auto it = regions_.upper_bound(address);
        if (it == regions_.begin())
            return false;
        --it;
        return address >= it->first && address + size <= it->first + it->second.size();
    }
    bool Read(std::uint64_t address, void *out, std::size_t size) const override
    {
        if (!Readable(address, size))
            return false;
        auto it = --regions_.upper_bound(address);
        std::memcpy(out, it->second.data() + (address - it->first), size);
        return true;
    }

private:
    std::map<std::uint64_t, std::string> regions_;
};

} // namespace crashtrap
