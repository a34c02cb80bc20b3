#pragma once

// The leak catcher. When the options switch it on, every block of the program's operator new
// carries a header (16-byte aligned: the live-block links, the size, the return addresses of the
// allocating calls from the frame-pointer chain, the state and a guard) and a guard after it; live
// blocks are kept in a list under a one-byte spin lock. Freeing checks the guards: with leak option
// 0x10 an overrun is reported as EMemoryOverrun and a second free as EMultiFree (such a block is never
// handed back to the allocator). At the very end of the process what is still alive is merged by
// allocation site and size and reported as one EMemoryLeak; with leak option 0x04 the blocks made
// before main (by static initialisation, kept for the whole process) are left out. When off, new
// and delete go straight to the allocator; blocks made before the catcher was on pass through
// unchecked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

namespace leak_option {
constexpr std::uint8_t kCatch = 0x01;
constexpr std::uint8_t kFoldSons = 0x02;     // what an object allocated while being built is its leak
constexpr std::uint8_t kPurgeRuntime = 0x04; // blocks made before main, kept for the whole process
constexpr std::uint8_t kFreeAll = 0x08;
constexpr std::uint8_t kCheckFrees = 0x10;
} // namespace leak_option

constexpr int kLeakFrames = 35;
constexpr int kMaxReportedLeaks = 1025;

// `callerFrame` is the frame of the operator new that was called.
void *LeakAllocate(std::size_t size, void *callerFrame) noexcept;
void LeakFree(void *block) noexcept;

void InitLeakCatcher(); // first of the reporter's units: reads the options
void DoneLeakCatcher(); // last: reports the leaks
// For tests: switch the catcher on or off with the given options.
void SetLeakCatching(bool on, std::uint8_t options);
bool LeakCatching();

struct TLeak {
    std::uint64_t Frames[kLeakFrames];
    int FrameCount;
    std::uint64_t Size; // the merged leaks' total
    std::uint32_t Count;
    std::uint64_t FirstWord; // the block's first 8 bytes (a class's table of virtual methods)
    std::string Name;        // the object's class, or "Data"
    bool Startup = false;    // made before main (static initialisation)
};
// The live blocks merged by first allocating call and size; only the first kMaxReportedLeaks
// blocks not purged are counted.
std::vector<TLeak> CollectLeaks();
// The report's steps on the live blocks (in allocation order, each with Count 1) under `options`.
std::vector<TLeak> MergeLeaks(const std::vector<TLeak> &live, std::uint8_t options);
// Reports them (nothing when there are none); returns how many were reported.
int ReportLeaks(const std::vector<TLeak> &leaks);
// After the report (leak option 0x08): hands every live block back to the allocator.
void FreeAllLeaks();

} // namespace crashtrap
