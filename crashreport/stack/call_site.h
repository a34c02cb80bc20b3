#pragma once

// Recognising a return address: the bytes just before a candidate value R are matched against the
// call instruction forms of x86-64 (with the REX.B prefix of r8-r15; FF 15 is RIP-relative).

#include "crashreport/os/safe_memory.h"

#include <cstdint>
#include <vector>

namespace crashtrap {

struct CallSite {
    bool matched = false;
    std::uint64_t address = 0; // the call instruction's first byte
    // Direct calls with thunks followed: the callee (or the import it jumps to), listed ahead of
    // the call site; 0 when none.
    std::uint64_t target = 0;
};

// The first matching form decides. Never reads an unreadable byte.
CallSite MatchCallSite(const MemoryReader &memory, std::uint64_t r, bool followThunks);

} // namespace crashtrap
