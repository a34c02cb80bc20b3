#pragma once

// The Assembler section of a report: up to ten instructions before the exception address and up to ten
// after it (or to the first return-like instruction), with the procedure and line as comment blocks,
// names for call and jump targets and a preview of the text that an operand points at.
// Pure function over a memory reader, any thread.

#include "crashreport/stack/crash_stack.h"

#include <cstdint>
#include <functional>
#include <string>

namespace crashtrap {

class MemoryReader;

using TAddressInfoFn = std::function<TCrashStackEntry(std::uint64_t address)>;

// The listing lines (each ending CR LF); empty when the bytes at the address are unreadable.
std::string AssemblerListing(std::uint64_t exceptionAddress, const MemoryReader &memory,
                             const TAddressInfoFn &addressInfo);

// Title ":" CR LF and a dash line (no line end) as long as the widest listing line (at least the title plus
// one).
std::string AssemblerHeader(const std::string &title, const std::string &listing);

} // namespace crashtrap
