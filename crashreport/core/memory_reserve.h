#pragma once

// A 5 MB block kept from start-up and given back when memory runs out (from the new-handler), so that a
// report can still be made. A real, touched heap block: reserved address space alone does not help under
// overcommit.

#include <cstddef>

namespace crashtrap {

constexpr std::size_t kMemoryReserveSize = 0x500000;

void ReserveMemory();
// Frees the block and puts the previous new-handler back; true when a block was held.
bool ReleaseMemoryReserve();
bool IsMemoryReserved();

} // namespace crashtrap
