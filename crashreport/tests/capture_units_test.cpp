// Pieces of capture that run without the hooks: the thread list, the thread start trampoline, the
// frame chain and the leak catcher's live-block list.

#include "crashreport/capture/crash_threads_list.h"
#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/thread_block.h"
#include "crashreport/capture/thread_hooks.h"
#include "crashreport/leaks/leak_catcher.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <vector>

namespace {

using namespace crashtrap;

// Switches the reporter's active flag on for one test (no hooks are installed in this program).
struct ActiveForTest {
    ActiveForTest() { SetActive(true); }
    ~ActiveForTest() { SetActive(false); }
};

TEST(CrashThreadsListTest, EntriesAreFoundUntilRemovedAndSlotsAreReused)
{
    TCrashThreadsList &list = *new TCrashThreadsList; // large: kept off the stack
    for (std::uint32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(list.Add({id, id + 100, id * 0x1000, {}, {}}));
    TCrashThreadEntry found;
    ASSERT_TRUE(list.Find(2, found));
    EXPECT_EQ(found.ParentThreadId, 102u);
    EXPECT_EQ(found.StackTop, 0x2000u);
    list.Remove(2);
    EXPECT_FALSE(list.Find(2, found));
    EXPECT_EQ(list.Count(), 2);
    ASSERT_TRUE(list.Add({7, 0, 0, {}, {}}));
    EXPECT_EQ(list.Entries()[1].ThreadId, 7u); // the freed slot is taken again
    delete &list;
}

TEST(CrashThreadsListTest, AFullListRefusesFurtherThreads)
{
    TCrashThreadsList &list = *new TCrashThreadsList;
    for (int i = 0; i < TCrashThreadsList::kCapacity; ++i)
        ASSERT_TRUE(list.Add({static_cast<std::uint32_t>(i + 1), 0, 0, {}, {}}));
    EXPECT_FALSE(list.Add({999999, 0, 0, {}, {}}));
    delete &list;
}

struct Seen {
    std::uint32_t Id = 0;
    bool Listed = false;
    TCrashThreadEntry Entry;
};

void *recordSelf(void *raw)
{
    auto *seen = static_cast<Seen *>(raw);
    seen->Id = CurrentTid();
    seen->Listed = CrashThreadsList().Find(seen->Id, seen->Entry);
    return nullptr;
}

void *recordAndExit(void *raw)
{
    recordSelf(raw);
    pthread_exit(nullptr);
}

__attribute__((noinline)) pthread_t startListed(void *(*procedure)(void *), Seen &seen)
{
    pthread_t thread;
    void *start = PrepareThreadStart(procedure, &seen, __builtin_frame_address(0));
    EXPECT_NE(start, nullptr);
    EXPECT_EQ(pthread_create(&thread, nullptr, ThreadStartTrampoline, start), 0);
    return thread;
}

TEST(ThreadHooksTest, AThreadIsListedWithItsParentWhileItRuns)
{
    const ActiveForTest active;
    for (auto procedure : {recordSelf, recordAndExit}) {
        SCOPED_TRACE(procedure == recordSelf ? "returns" : "pthread_exit");
        Seen seen;
        pthread_join(startListed(procedure, seen), nullptr);
        ASSERT_TRUE(seen.Listed);
        EXPECT_EQ(seen.Entry.ParentThreadId, CurrentTid());
        EXPECT_GT(seen.Entry.StackTop, 0u);
        EXPECT_GT(seen.Entry.CreationFrames.Count, 0);
        TCrashThreadEntry after;
        EXPECT_FALSE(CrashThreadsList().Find(seen.Id, after));
    }
}

TEST(ThreadHooksTest, AnInactiveReporterLeavesThreadStartsAlone)
{
    Seen seen;
    EXPECT_EQ(PrepareThreadStart(recordSelf, &seen, __builtin_frame_address(0)), nullptr);
}

TEST(FrameChainTest, FollowsGrowingFramesInsideTheStackOnly)
{
    // A stack of three frames: each holds the next frame's address and a return address.
    std::vector<std::uint64_t> stack(64, 0);
    const auto base = reinterpret_cast<std::uint64_t>(stack.data());
    stack[4] = base + 16 * 8;
    stack[5] = 0x401000;
    stack[16] = base + 40 * 8;
    stack[17] = 0x402000;
    stack[40] = base + 8; // points back down: the chain ends
    stack[41] = 0x403000;
    std::uint64_t out[8];
    ASSERT_EQ(FrameChain(base + 4 * 8, base, base + stack.size() * 8, out, 8), 3);
    EXPECT_EQ(out[0], 0x401000u);
    EXPECT_EQ(out[2], 0x403000u);
    EXPECT_EQ(FrameChain(base + 4 * 8, base, base + 20 * 8, out, 8), 2); // the top cuts the chain
    EXPECT_EQ(FrameChain(base + 4 * 8, base, base + stack.size() * 8, out, 1), 1);
}

class LeakCatcherTest : public ::testing::Test {
protected:
    void SetUp() override { SetLeakCatching(true, leak_option::kCatch); }
    void TearDown() override
    {
        SetLeakCatching(false, 0);
        for (void *block : blocks)
            LeakFree(block);
    }
    std::vector<void *> blocks;
};

__attribute__((noinline)) void *allocateHere(std::size_t size)
{
    return LeakAllocate(size, __builtin_frame_address(0));
}

__attribute__((noinline)) void *allocateThere(std::size_t size)
{
    return LeakAllocate(size, __builtin_frame_address(0));
}

TEST_F(LeakCatcherTest, BlocksFromOneCallAndSizeMergeAndFreedBlocksLeaveTheList)
{
    for (int i = 0; i < 10; ++i)
        blocks.push_back(allocateHere(24));
    blocks.push_back(allocateThere(24));
    blocks.push_back(allocateHere(40));
    void *freed = allocateThere(8);
    LeakFree(freed);
    const std::vector<TLeak> leaks = CollectLeaks();
    ASSERT_EQ(leaks.size(), 3u);
    EXPECT_EQ(leaks[0].Count, 10u);
    EXPECT_EQ(leaks[0].Size, 240u);
    EXPECT_EQ(leaks[1].Count, 1u);
    EXPECT_NE(leaks[0].Frames[0], leaks[1].Frames[0]);
    EXPECT_EQ(leaks[2].Size, 40u);
    for (void *block : blocks)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
}

TEST_F(LeakCatcherTest, AtMost1025LeaksAreKeptForTheReport)
{
    for (std::size_t size = 1; size <= 2000; ++size)
        blocks.push_back(allocateHere(size));
    EXPECT_EQ(CollectLeaks().size(), static_cast<std::size_t>(kMaxReportedLeaks));
}

TEST_F(LeakCatcherTest, TheCapCountsBlocksBeforeTheyMerge)
{
    for (int i = 0; i < 1500; ++i)
        blocks.push_back(allocateHere(8));
    blocks.push_back(allocateThere(8)); // past the cap: not in the report at all
    const std::vector<TLeak> leaks = CollectLeaks();
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].Count, static_cast<std::uint32_t>(kMaxReportedLeaks));
    EXPECT_EQ(leaks[0].Size, 8u * kMaxReportedLeaks);
}

TLeak leakAt(std::string name, std::uint64_t size, std::initializer_list<std::uint64_t> frames)
{
    TLeak leak {};
    for (const std::uint64_t frame : frames)
        leak.Frames[leak.FrameCount++] = frame;
    leak.Size = size;
    leak.Count = 1;
    leak.Name = std::move(name);
    return leak;
}

TEST_F(LeakCatcherTest, FreeingAllLeaksAtTheEndEmptiesTheListAndALateFreeOfOneIsHarmless)
{
    ASSERT_TRUE(CollectLeaks().empty()); // only this test's blocks may be handed back
    SetLeakCatching(true, leak_option::kCatch | leak_option::kCheckFrees);
    void *late = allocateHere(24);
    allocateThere(40);
    SetLeakCatching(false, leak_option::kCheckFrees);
    FreeAllLeaks();
    // A library's static freed after the report: refused quietly, neither a second free nor a report.
    LeakFree(late);
    EXPECT_TRUE(CollectLeaks().empty());
}

TEST(LeakMergeTest, WhatAnObjectAllocatedWhileBeingBuiltFoldsIntoItsLeak)
{
    // Two objects made one after the other by one function (allocator calls at 0x1000 and 0x1040,
    // constructor calls just after each), called from 0x9000.
    const std::vector<TLeak> live = {
        leakAt("Widget", 48, {0x1000, 0x9000, 0xA000}),
        leakAt("Data", 16, {0x5000, 0x1010, 0x9000, 0xA000}),        // in Widget's constructor
        leakAt("Data", 8, {0x6000, 0x5020, 0x1010, 0x9000, 0xA000}), // deeper inside it
        leakAt("Panel", 32, {0x1040, 0x9000, 0xA000}),
        leakAt("Data", 4, {0x7000, 0x1050, 0x9000, 0xA000}), // in Panel's constructor
        leakAt("Data", 2, {0x8000, 0x9100, 0xA000}),         // made elsewhere
    };
    const std::vector<TLeak> folded = MergeLeaks(live, leak_option::kCatch | leak_option::kFoldSons);
    ASSERT_EQ(folded.size(), 3u);
    EXPECT_EQ(folded[0].Name, "Widget");
    EXPECT_EQ(folded[0].Size, 48u + 16 + 8);
    EXPECT_EQ(folded[1].Name, "Panel");
    EXPECT_EQ(folded[1].Size, 32u + 4);
    EXPECT_EQ(folded[2].Size, 2u);
    EXPECT_EQ(MergeLeaks(live, leak_option::kCatch).size(), live.size());
}

TLeak startupLeak(std::uint64_t size, std::initializer_list<std::uint64_t> frames)
{
    TLeak leak = leakAt("Data", size, frames);
    leak.Startup = true;
    return leak;
}

TEST(LeakMergeTest, BlocksMadeBeforeMainArePurgedOnlyWithTheOptionAndBeforeTheCap)
{
    const std::vector<TLeak> mixed = {
        startupLeak(64, {0x1000, 0x9000}), leakAt("Data", 16, {0x2000, 0x9100}),
        startupLeak(64, {0x1000, 0x9000}),    // the same call as the first
        leakAt("Data", 64, {0x1000, 0x9200}), // that call again after main: a leak of its own
    };
    // Startup blocks filling the cap, then one leak made after main.
    std::vector<TLeak> flood(kMaxReportedLeaks, startupLeak(8, {0x3000, 0x9000}));
    flood.push_back(leakAt("Data", 24, {0x4000, 0x9300}));
    const struct {
        const char *Name;
        const std::vector<TLeak> &Live;
        std::uint8_t Options;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> Expected; // (size, count) per line
    } cases[] = {
        {"kept without the option", mixed, leak_option::kCatch, {{192, 3}, {16, 1}}},
        {"purged", mixed, leak_option::kCatch | leak_option::kPurgeRuntime, {{16, 1}, {64, 1}}},
        {"cap reached by startup blocks",
         flood,
         leak_option::kCatch,
         {{8 * kMaxReportedLeaks, kMaxReportedLeaks}}},
        {"cap counted after the purge", flood, leak_option::kCatch | leak_option::kPurgeRuntime, {{24, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TLeak> merged = MergeLeaks(c.Live, c.Options);
        std::vector<std::pair<std::uint64_t, std::uint32_t>> seen;
        for (const TLeak &leak : merged)
            seen.emplace_back(leak.Size, leak.Count);
        EXPECT_EQ(seen, c.Expected);
    }
}

TEST_F(LeakCatcherTest, BlocksMadeWhileOffPassThroughAndFreeingTwiceNeverReachesTheAllocatorTwice)
{
    SetLeakCatching(false, leak_option::kCatch);
    void *plain = allocateHere(32);
    SetLeakCatching(true, leak_option::kCatch);
    EXPECT_TRUE(CollectLeaks().empty());
    LeakFree(plain);

    void *twice = allocateHere(32);
    LeakFree(twice);
    LeakFree(twice); // the second free is refused: the allocator would abort
    EXPECT_TRUE(CollectLeaks().empty());
}

} // namespace
