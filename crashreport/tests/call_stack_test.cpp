// Call stacks: name rules, the entry window, the post-processing, the scan over a fake memory, and
// walks of this test program's own stacks resolved through its map file.
#include "crashreport/os/thread_stack.h"
#include "crashreport/stack/address_names.h"
#include "crashreport/stack/crash_stack.h"
#include "crashreport/stack/stack_snapshot.h"
#include "crashreport/tests/fake_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace crashtrap;

TEST(CallStackNamesTest, QualifiedNameFromADebugSource)
{
    struct Case {
        const char *name, *unit, *className, *procedure;
    } cases[] = {
        {"TForm1.Button1Click", "Unit1.pas", "TForm1", "Button1Click"},
        {"Unit1.Helper", "Unit1.pas", "", "Helper"},
        {"unit1.Helper", "Unit1.pas", "", "Helper"},
        {"Unit1.TForm1.Create", "Unit1.pas", "TForm1", "Create"},
        {"Plain", "Unit1.pas", "", "Plain"},
        {"@Plain", "Unit1.pas", "", "_Plain"},
        {"testee.clampSum<int>", "testee.cpp", "", "clampSum<int>"},
    };
    for (const Case &c : cases) {
        TCrashStackEntry entry;
        entry.className = "stale";
        SplitQualifiedName(c.name, c.unit, entry);
        EXPECT_EQ(c.className, entry.className) << c.name;
        EXPECT_EQ(c.procedure, entry.procedureName) << c.name;
    }
}

TEST(CallStackNamesTest, FunctionNameFromASymbolTable)
{
    struct Case {
        const char *name, *unit, *className, *procedure;
        int kind;
    } cases[] = {
        {"@Unit1@TForm1@Button1Click$qqrp14System@TObject", "Unit1.pas", "TForm1", "Button1Click", 3},
        {"@System@@LStrClr$qqrr17System@AnsiString", "System.pas", "", "_LStrClr", 3},
        {"@Classes@TList@$bdtr$qqrv", "Classes.pas", "", "TList", 3},
        {"@A@B@C@D$qqrv", "", "", "", 1},
        {"SysUtils.Format@12", "SysUtils.pas", "", "Format", 3},
        {"memcpy", "", "", "memcpy", 2},
        {"@$xp$Foo", "", "", "_$xp$Foo", 2},
        {"?Foo@@YAXXZ", "", "", "", 1},
        {"_ZN6testee9fibonacciEi", "", "testee", "fibonacci", 2},
        {"_ZNK6testee6Circle4areaEv", "", "testee::Circle", "area", 2},
    };
    for (const Case &c : cases) {
        TCrashStackEntry entry;
        entry.kind = 1;
        ParseFunctionName(c.name, entry);
        EXPECT_EQ(c.kind, entry.kind) << c.name;
        EXPECT_EQ(c.unit, entry.unitName) << c.name;
        EXPECT_EQ(c.className, entry.className) << c.name;
        EXPECT_EQ(c.procedure, entry.procedureName) << c.name;
    }
}

TEST(CallStackTest, OptionsKinds)
{
    EXPECT_EQ(0x10u, GetStackOptionsKinds(0));
    EXPECT_EQ(0x14u, GetStackOptionsKinds(1));
    EXPECT_EQ(0x18u, GetStackOptionsKinds(2));
    EXPECT_EQ(0x1Cu, GetStackOptionsKinds(15));
}

TEST(CallStackTest, KindFilterAndWindow)
{
    struct Case {
        std::uint32_t kinds;
        int max, skip;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {31, -1, -1, {1, 2, 3, 4, 5, 6}},
        {31, 2, -1, {1, 2, 3, 4, 5, 6}}, // without a window the maximum does not apply
        {31, 3, 2, {3, 4, 5}},
        {31, -1, 4, {5, 6}},
        {31, 0, 0, {}},
        {1u << 4, -1, -1, {}}, // unresolved entries are kind 1
    };
    for (const Case &c : cases) {
        TCrashStackList list;
        TStackWalkState state;
        state.list = &list;
        state.acceptedKinds = c.kinds;
        state.maxCount = c.max;
        state.skipCount = c.skip;
        state.resolveNames = false;
        state.threadId = 7;
        for (std::uint64_t a = 1; a <= 6; ++a)
            AddStackItem(a, 0, state);
        std::vector<std::uint64_t> got;
        for (const auto &e : list) {
            got.push_back(e.address);
            EXPECT_EQ(7u, e.threadId);
            EXPECT_EQ(1, e.kind);
        }
        EXPECT_EQ(c.expected, got) << c.max << " " << c.skip;
    }
}

namespace {

TCrashStackEntry named(std::uint64_t address, const char *procedure, int lineOffset = 1,
                       std::uint32_t thread = 1, std::uint64_t module = 0x1000, std::uint8_t kind = 4)
{
    TCrashStackEntry e;
    e.kind = kind;
    e.address = address;
    e.moduleHandle = module;
    e.unitName = "u.cpp";
    e.procedureName = procedure;
    e.line = 10 + lineOffset;
    e.lineOffset = lineOffset;
    e.threadId = thread;
    e.threadFlag = 1;
    return e;
}

std::vector<int> kinds(const TCrashStackList &list)
{
    std::vector<int> k;
    for (const auto &e : list)
        k.push_back(e.kind);
    return k;
}

} // namespace

TEST(CallStackTest, RepeatedCallSiteShowsOnce)
{
    struct Case {
        const char *what;
        TCrashStackList list;
        std::vector<int> expected;
    } cases[] = {
        {"next entry", {named(1, "a"), named(1, "a")}, {0, 4}},
        {"next but one", {named(1, "a"), named(2, "b"), named(1, "a")}, {0, 4, 4}},
        {"three apart", {named(1, "a"), named(2, "b"), named(3, "c"), named(1, "a")}, {4, 4, 4, 4}},
        {"other modules do not count",
         {named(1, "a"), named(9, "x", 1, 1, 0x2000), named(8, "y", 1, 1, 0x2000), named(2, "b"),
          named(1, "a")},
         {0, 4, 4, 4, 4}},
        {"unnamed entries do not count",
         {named(1, "a"), named(5, "", 1, 1, 0x1000, 1), named(1, "a")},
         {0, 1, 4}},
    };
    for (Case &c : cases) {
        PostProcessStack(c.list, 0);
        EXPECT_EQ(c.expected, kinds(c.list)) << c.what;
    }
}

TEST(CallStackTest, ProcedureEntryFoldsStaleValuesOfItsOwnThreadOnly)
{
    // p (offset 3) is the live frame, then stale values, then p's entry point (offset 0).
    TCrashStackList list {named(1, "p", 3), named(2, "q", 2), named(3, "", 0, 1, 0x1000, 1),
                          named(4, "p", 0)};
    PostProcessStack(list, 0);
    EXPECT_EQ((std::vector<int> {4, 0, 0, 4}), kinds(list));

    TCrashStackList noMatch {named(1, "r", 3), named(2, "q", 2), named(4, "p", 0)};
    PostProcessStack(noMatch, 0);
    EXPECT_EQ((std::vector<int> {4, 4, 4}), kinds(noMatch));

    // A second thread's walk appended: its recent frames stay, the first thread is untouched.
    TCrashStackList two {named(1, "p", 3), named(1, "p", 3), named(5, "s", 2, 2), named(6, "t", 4, 2),
                         named(7, "p", 0, 2)};
    PostProcessStack(two, 2);
    EXPECT_EQ((std::vector<int> {4, 4, 4, 4, 4}), kinds(two));
}

namespace {

constexpr std::uint64_t kCode = 0x400000, kReturn = 0x400800, kStack = 0x7f0000000000;

FakeMemory fakeCodeAndStack(const std::vector<std::pair<std::uint64_t, std::uint64_t>> &stackRegions,
                            const std::vector<std::uint64_t> &returnSlots)
{
    FakeMemory memory;
    std::string code(0x1000, '\x90');
    code.replace(0x800 - 5, 5, std::string("\xE8\x00\xFF\xFF\xFF", 5)); // call kReturn - 0x100
    memory.Put(kCode, code);
    for (const auto &[from, to] : stackRegions) {
        std::string bytes(to - from, '\0');
        for (std::uint64_t slot : returnSlots)
            if (slot >= from && slot + 8 <= to)
                std::memcpy(bytes.data() + (slot - from), &kReturn, 8);
        memory.Put(kStack + from, bytes);
    }
    return memory;
}

TStackWalkRequest scanRequest(std::uint64_t size)
{
    TStackWalkRequest request;
    request.stackStart = kStack;
    request.stackTop = kStack + size;
    request.resolveNames = false;
    request.followThunks = false;
    return request;
}

} // namespace

TEST(CallStackTest, ScanSkipsHolesAndStopsAfterTheCap)
{
    const FakeMemory memory =
        fakeCodeAndStack({{0, 4096}, {8192, 120000}}, {16, 1000, 6000, 9000, 102392, 102400, 110000});
    TCrashStackList list;
    WalkStack(list, scanRequest(120000), memory);
    std::vector<std::uint64_t> addresses;
    for (const auto &e : list)
        addresses.push_back(e.address);
    // 6000 lies in the hole; 102400 and beyond lie past the cap.
    EXPECT_EQ(std::vector<std::uint64_t>(4, kReturn - 5), addresses);
}

TEST(CallStackTest, ListHoldsAtMost1025Entries)
{
    std::vector<std::uint64_t> slots;
    for (std::uint64_t s = 0; s < 2000 * 8; s += 8)
        slots.push_back(s);
    const FakeMemory memory = fakeCodeAndStack({{0, 2000 * 8}}, slots);
    TCrashStackList list;
    WalkStack(list, scanRequest(2000 * 8), memory);
    EXPECT_EQ(kMaxStackEntries, list.size());
}

TEST(CallStackTest, FrameChainWithALoopEnds)
{
    // Two frames pointing at each other: the chain stops where a saved frame pointer does not rise.
    FakeMemory memory = fakeCodeAndStack({}, {});
    std::string stack(256, '\0');
    const std::uint64_t f1 = kStack + 64, f2 = kStack + 128;
    std::memcpy(stack.data() + 64, &f2, 8);
    std::memcpy(stack.data() + 72, &kReturn, 8);
    std::memcpy(stack.data() + 128, &f1, 8);
    std::memcpy(stack.data() + 136, &kReturn, 8);
    memory.Put(kStack, stack);
    TStackWalkRequest request = scanRequest(256);
    request.framePointer = f1;
    TCrashStackList list;
    WalkStack(list, request, memory);
    EXPECT_EQ(2u, list.size());
}

// A chain of known functions of this program, each calling the next on a known line.
struct StackChain {
    static inline int lineA = 0, lineB = 0, lineC = 0;
    static inline bool withFramePointer = true;
    static inline TCrashStackList captured;

    __attribute__((noinline)) static void capture()
    {
        const ProcessMemory memory;
        TStackWalkRequest request;
        request.stackStart = CurrentStackPointer();
        request.stackTop = CurrentStackTop();
        request.framePointer =
            withFramePointer ? reinterpret_cast<std::uint64_t>(__builtin_frame_address(0)) : 0;
        request.threadFlag = 1;
        request.threadId = static_cast<std::uint32_t>(CurrentThreadId());
        captured = GetCallStack(request, memory);
    }
    __attribute__((noinline)) static int levelC(int n)
    {
        lineC = __LINE__ + 1;
        capture();
        asm volatile("" ::: "memory");
        return n + 1;
    }
    __attribute__((noinline)) static int levelB(int n)
    {
        lineB = __LINE__ + 1;
        const int r = levelC(n + 1);
        asm volatile("" ::: "memory");
        return r + 1;
    }
    __attribute__((noinline)) static int levelA(int n)
    {
        lineA = __LINE__ + 1;
        const int r = levelB(n + 1);
        asm volatile("" ::: "memory");
        return r + 1;
    }
};

namespace {

// The index of the first resolved entry of `procedure` of the chain, checked in full; -1 when none.
int findFrame(const TCrashStackList &list, const char *procedure, int line)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TCrashStackEntry &e = list[i];
        if (e.kind != 4 || e.procedureName != procedure)
            continue;
        EXPECT_EQ("StackChain", e.className);
        EXPECT_EQ("call_stack_test.cpp", e.unitName);
        EXPECT_EQ(line, e.line) << procedure;
        EXPECT_GT(e.lineOffset, 0) << procedure;
        EXPECT_NE(nullptr, e.module);
        EXPECT_EQ(1, e.threadFlag);
        EXPECT_EQ(static_cast<std::uint32_t>(CurrentThreadId()), e.threadId);
        return static_cast<int>(i);
    }
    return -1;
}

void expectChain(const TCrashStackList &list)
{
    const int c = findFrame(list, "levelC", StackChain::lineC);
    const int b = findFrame(list, "levelB", StackChain::lineB);
    const int a = findFrame(list, "levelA", StackChain::lineA);
    ASSERT_GE(c, 0);
    EXPECT_GT(b, c);
    EXPECT_GT(a, b);
}

} // namespace

TEST(CallStackRealTest, FrameChainResolvesUnitProcedureAndLine)
{
    StackChain::withFramePointer = true;
    EXPECT_EQ(5, StackChain::levelA(0));
    expectChain(StackChain::captured);
    // The chain is exact: the three calls are the first three entries.
    ASSERT_GE(StackChain::captured.size(), 3u);
    EXPECT_EQ("levelC", StackChain::captured[0].procedureName);
    EXPECT_EQ("levelB", StackChain::captured[1].procedureName);
    EXPECT_EQ("levelA", StackChain::captured[2].procedureName);
}

TEST(CallStackRealTest, ScanWithoutFramePointerFindsTheSameCalls)
{
    StackChain::withFramePointer = false;
    EXPECT_EQ(5, StackChain::levelA(0));
    StackChain::withFramePointer = true;
    expectChain(StackChain::captured);
}

namespace {

std::atomic<bool> parked {false};
volatile bool release = false; // read in the loop itself, so that the thread stops in parkHere
int parkedCallLine = 0;

__attribute__((noinline)) void parkHere()
{
    parked = true;
    while (!release)
        __builtin_ia32_pause();
}

__attribute__((noinline)) void parkedThreadBody(std::atomic<pid_t> *tid)
{
    *tid = CurrentThreadId();
    parkedCallLine = __LINE__ + 1;
    parkHere();
    asm volatile("" ::: "memory");
}

} // namespace

TEST(CallStackRealTest, OtherThreadWalkedFromItsContext)
{
    parked = false;
    release = false;
    std::atomic<pid_t> tid {0};
    std::thread thread(parkedThreadBody, &tid);
    while (!parked.load())
        std::this_thread::yield();
    ThreadContext context;
    const bool suspended = SuspendThreadContext(tid, context);
    TCrashStackList list {named(1, "earlier walk", 3, 99)};
    if (suspended) {
        const ProcessMemory memory;
        TStackWalkRequest request;
        request.exceptionAddress = context.ip;
        request.stackStart = context.sp;
        request.stackTop = memory.RangeEnd(context.sp);
        request.framePointer = context.fp;
        request.threadFlag = 1;
        request.threadId = static_cast<std::uint32_t>(tid.load());
        WalkStack(list, request, memory);
        ResumeThreadContext();
    }
    release = true;
    thread.join();
    ASSERT_TRUE(suspended);

    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(4, list[0].kind) << "the earlier walk is kept";
    EXPECT_EQ("parkHere", list[1].procedureName);
    EXPECT_EQ(1, list[1].exceptionEntry);
    EXPECT_EQ("parkedThreadBody", list[2].procedureName);
    EXPECT_EQ(parkedCallLine, list[2].line);
    EXPECT_EQ(static_cast<std::uint32_t>(tid.load()), list[2].threadId);
}

TEST(CallStackRealTest, AddressOutsideEveryModuleIsKindZero)
{
    TCrashStackEntry entry;
    GetAddressInfo(0x10, 3, entry, 1, 1);
    EXPECT_EQ(0, entry.kind);
    EXPECT_EQ(0x10u, entry.address);
    EXPECT_EQ(3u, entry.threadId);
    EXPECT_EQ(1, entry.exceptionEntry);
}

TEST(CallStackRealTest, FormatAddressOfAKnownFunction)
{
    const std::string text = FormatAddress(reinterpret_cast<std::uint64_t>(&StackChain::levelB));
    EXPECT_NE(std::string::npos,
              text.find("] crashreport_tests - call_stack_test.cpp - StackChain - levelB - "))
        << text;
    EXPECT_EQ('$', text[0]);
    EXPECT_EQ(" - [", text.substr(17, 4)) << "16 hexadecimal digits";
}

TEST(CallStackRealTest, InternalErrorTextListsTheCallers)
{
    const std::string text = FormatStackForInternalError();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ("00 $", text.substr(0, 4));
    EXPECT_NE(
        std::string::npos,
        text.find(
            "call_stack_test.cpp - CallStackRealTest_InternalErrorTextListsTheCallers_Test - TestBody - "))
        << text;
    EXPECT_NE(std::string::npos, text.find("\r\n            01 $")) << text;
}

namespace {

int snapshotCallLine = 0;

__attribute__((noinline)) void snapshotTaker()
{
    SnapshotStack(reinterpret_cast<std::uint64_t>(__builtin_return_address(0)), true);
}

__attribute__((noinline)) int snapshotCaller(int n)
{
    snapshotCallLine = __LINE__ + 1;
    snapshotTaker();
    asm volatile("" ::: "memory");
    return n + 1;
}

// Overwrites the stack below the caller, where the snapshot's frames were.
__attribute__((noinline)) void scribble()
{
    volatile char bytes[8192];
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<char>(0xCC);
}

} // namespace

TEST(CallStackRealTest, SnapshotIsWalkedAfterItsFramesAreGone)
{
    EXPECT_EQ(2, snapshotCaller(1));
    scribble();
    const StackSnapshot snapshot = LastStackSnapshot();
    ASSERT_FALSE(snapshot.bytes.empty());
    EXPECT_LE(snapshot.bytes.size(), kMaxStackScanBytes);
    EXPECT_EQ(static_cast<std::uint32_t>(CurrentThreadId()), snapshot.threadId);

    const SnapshotMemory memory(snapshot);
    TStackWalkRequest request;
    request.exceptionAddress = snapshot.raiseAddress;
    request.stackStart = snapshot.start;
    request.stackTop = snapshot.start + snapshot.bytes.size();
    request.framePointer = snapshot.framePointer;
    request.threadFlag = 0;
    request.threadId = snapshot.threadId;
    const TCrashStackList list = GetCallStack(request, memory);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ("snapshotCaller", list[0].procedureName) << "the raise address moved back to its call";
    EXPECT_EQ(snapshotCallLine, list[0].line);
    EXPECT_EQ(1, list[0].exceptionEntry);
    EXPECT_EQ(0, list[0].threadFlag);
    const bool testBodyFound = std::any_of(list.begin(), list.end(), [](const TCrashStackEntry &e) {
        return e.procedureName == "TestBody" &&
               e.className == "CallStackRealTest_SnapshotIsWalkedAfterItsFramesAreGone_Test";
    });
    EXPECT_TRUE(testBodyFound);
}
