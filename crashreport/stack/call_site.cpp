/*
 * Decides whether a stack value could be a return address by reading the eight bytes before it and
 * matching them against call encodings. MatchCallSite tests the forms in a fixed order, direct
 * call first, and returns where the call instruction starts. For direct calls it can also report
 * the callee, which followThunk traces through an import jump.
 */
#include "crashreport/stack/call_site.h"

#include <cstring>

namespace crashtrap {
namespace {

bool in(std::uint8_t b, std::uint8_t low, std::uint8_t high)
{
    return b >= low && b <= high;
}

// Where a call of `length` bytes without prefix begins: one byte earlier behind a REX.B prefix.
std::uint64_t start(const std::uint8_t *before, std::uint64_t r, int length)
{
    // Example: 41 FF D3 ending at R = 0x1003 has length 2; the byte at R - 3 is 0x41, so the call
    // begins at 0x1000. The longest length passed is 7, which makes index 0 the lowest one read.
    return before[8 - length - 1] == 0x41 ? r - length - 1 : r - length;
}

// An import thunk (FF 25, RIP-relative cell), maybe behind endbr64 and a bnd prefix: the address
// its cell holds; the thunk itself otherwise.
std::uint64_t followThunk(const MemoryReader &memory, std::uint64_t target)
{
    // Twelve bytes cover the longest layout: 4 for endbr64, 1 for the prefix and 6 for the jump.
    std::uint8_t code[12];
    if (!memory.Read(target, code, sizeof code))
        return target;
    int at = 0;
    if (std::memcmp(code, "\xF3\x0F\x1E\xFA", 4) == 0)
        at = 4;
    if (code[at] == 0xF2)
        ++at;
    if (code[at] != 0xFF || code[at + 1] != 0x25)
        return target;
    std::int32_t displacement;
    std::memcpy(&displacement, code + at + 2, 4);
    // The displacement counts from the end of the six-byte jump: target 0x1000 with endbr64 and
    // displacement 0x2000 gives the cell 0x1000 + 4 + 6 + 0x2000 = 0x300A.
    std::uint64_t cell = target + at + 6 + static_cast<std::int64_t>(displacement), destination;
    return memory.ReadValue(cell, destination) ? destination : target;
}

} // namespace

CallSite MatchCallSite(const MemoryReader &memory, std::uint64_t r, bool followThunks)
{
    CallSite site;
    // A smaller value would make r - 8 wrap around.
    if (r < 8)
        return site;
    std::uint8_t b[8]; // b[8 - k] is the byte at R - k
    if (!memory.Read(r - 8, b, sizeof b))
        return site;
    const auto at = [&](int k) { return b[8 - k]; };
    const auto found = [&](std::uint64_t address) {
        site.matched = true;
        site.address = address;
        return site;
    };
    if (at(5) == 0xE8) {
        std::int32_t displacement;
        std::memcpy(&displacement, b + 4, 4);
        std::uint64_t target = r + static_cast<std::int64_t>(displacement);
        std::uint8_t first;
        // A lone E8 byte proves little, so its target must be readable as well; if it is not, the
        // remaining forms are still tried.
        if (memory.ReadValue(target, first)) {
            if (followThunks) {
                target = followThunk(memory, target);
                std::uint8_t code[5];
                if (memory.Read(target, code, sizeof code) && code[0] != 0xE8)
                    site.target = target;
            }
            return found(r - 5);
        }
    }
    if (at(2) == 0xFF && in(at(1), 0xD0, 0xD7))
        return found(start(b, r, 2));
    // 0x14 and 0x15 are left out: they announce an SIB byte and a RIP-relative displacement, which
    // have their own tests below.
    if (at(2) == 0xFF && (in(at(1), 0x10, 0x13) || in(at(1), 0x16, 0x17)))
        return found(start(b, r, 2));
    if (at(3) == 0xFF && (in(at(2), 0x50, 0x53) || in(at(2), 0x55, 0x57))) {
        // This short pattern turns up by chance, so an 0x8B (mov) opcode is required shortly
        // before it. In 48 8B 07 FF 50 10 it sits at R - 5.
        if (at(5) == 0x8B || at(6) == 0x8B)
            return found(start(b, r, 3));
        return site; // a stray pattern: no other form is tried
    }
    if (at(6) == 0xFF && (in(at(5), 0x90, 0x93) || in(at(5), 0x95, 0x97)))
        return found(start(b, r, 6));
    if (at(3) == 0xFF && at(2) == 0x14 && at(1) == 0x24)
        return found(start(b, r, 3));
    if (at(4) == 0xFF && at(3) == 0x54 && at(2) == 0x24)
        return found(start(b, r, 4));
    if (at(7) == 0xFF && at(6) == 0x94 && at(5) == 0x24)
        return found(start(b, r, 7));
    if (at(6) == 0xFF && at(5) == 0x15) {
        std::int32_t displacement;
        std::memcpy(&displacement, b + 4, 4);
        if (memory.Readable(r + static_cast<std::int64_t>(displacement), 8))
            return found(r - 6);
    }
    return site;
}

} // namespace crashtrap
