#include "crashreport/leaks/leak_catcher.h"

#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/crash_trap.h"
#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/thread_block.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/stack/call_site.h"
#include "crashreport/stack/crash_stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace crashtrap {
namespace {

constexpr std::uint64_t kGuard = 0x100FAB10100FAB10ull;
// kReleased: handed back at the end of the process while still owned; a late free by its owner
// must neither reach the allocator again nor count as a second free.
constexpr std::uint32_t kLive = 0, kFreed = 1, kReleased = 2;

struct LeakHeader {
    LeakHeader *Prev;
    LeakHeader *Next;
    std::uint64_t Size;
    std::uint64_t Frames[kLeakFrames];
    std::uint16_t FrameCount;
    std::uint16_t Startup; // made before main
    std::uint32_t State;   // next to the guard: a freed chunk's first bytes are the allocator's
    std::uint64_t Guard;   // the 8 bytes just before the caller's block
};
static_assert(sizeof(LeakHeader) % 16 == 0, "the header keeps the caller's block 16-byte aligned");
constexpr std::size_t kFooter = sizeof(std::uint64_t);

std::atomic<bool> catching {false};
std::atomic<bool> everOn {false};
std::uint8_t leakOptions = 0;
std::atomic<bool> listLock {false};
LeakHeader *head = nullptr;
LeakHeader *tail = nullptr;
thread_local bool inside __attribute__((tls_model("initial-exec"))) = false;

void lock()
{
    while (listLock.exchange(true, std::memory_order_acquire)) {
        sched_yield();
        if (listLock.load(std::memory_order_relaxed)) {
            const timespec pause {0, 10000000};
            nanosleep(&pause, nullptr);
        }
    }
}

void unlock()
{
    listLock.store(false, std::memory_order_release);
}

std::uint64_t footerOf(const LeakHeader *h)
{
    std::uint64_t value;
    std::memcpy(&value, reinterpret_cast<const char *>(h + 1) + h->Size, sizeof value);
    return value;
}

std::string className(std::uint64_t firstWord)
{
    Dl_info info {};
    if (!firstWord || !dladdr(reinterpret_cast<void *>(firstWord), &info) || !info.dli_sname ||
        std::strncmp(info.dli_sname, "_ZTV", 4) != 0)
        return "Data";
    const std::string mangled = std::string("_Z") + (info.dli_sname + 4);
    int status = 0;
    char *name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : info.dli_sname + 4;
    std::free(name);
    return out;
}

// Only return addresses behind a call count, each moved back to its call.
TCrashStackList leakStack(const TLeak &leak, const std::string &name, std::uint64_t size, std::uint32_t count)
{
    const ProcessMemory memory;
    TCrashStackList list;
    for (int i = 0; i < leak.FrameCount; ++i) {
        const CallSite call = MatchCallSite(memory, leak.Frames[i], false);
        if (!call.matched)
            continue;
        TCrashStackEntry entry;
        GetAddressInfo(call.address, CurrentTid(), entry, 0, 1);
        if (entry.kind < 2 || entry.kind > 4)
            continue;
        entry.leak = list.empty(); // the leak's first entry heads its block in the report
        entry.leakType = name.substr(0, 64);
        entry.leakTotalSize = static_cast<std::uint32_t>(size);
        entry.leakCount = count;
        list.push_back(std::move(entry));
    }
    if (!list.empty() && list.front().kind != 4)
        list.clear();
    return list;
}

// A single block's report (overrun, second free): processed at once on the calling thread.
void reportBlock(const LeakHeader *h, const char *name, const char *message)
{
    inside = true;
    TLeak leak {};
    std::memcpy(leak.Frames, h->Frames, sizeof leak.Frames);
    leak.FrameCount = static_cast<int>(h->FrameCount);
    const TCrashStackList stack = leakStack(leak, "Data", h->Size, 1);
    TExceptionInfo info;
    TCaptureRequest request;
    request.Kind = TExceptionKind::Leak;
    request.ThreadId = CurrentTid();
    request.ClassName = name;
    request.Message = message;
    request.Address = leak.FrameCount ? leak.Frames[0] : 0;
    BuildExceptionInfo(request, info);
    info.CallStack = &stack;
    TCaptureRequest prepared;
    prepared.Kind = TExceptionKind::Leak;
    prepared.Prepared = &info;
    DispatchException(prepared);
    inside = false;
}

// The index of the object leak `son` was allocated under while that object was being built, or -1.
// `new T` calls the allocator and then the constructor from the same place, so a son's chain
// passes through the object's caller (its second address) right after an address at or past the
// object's first one; the nearest such object before it is its parent.
int parentOf(const std::vector<TLeak> &leaks, std::size_t son)
{
    const TLeak &s = leaks[son];
    int parent = -1;
    for (std::size_t o = 0; o < son; ++o) {
        const TLeak &object = leaks[o];
        if (object.Name == "Data" || object.FrameCount < 2)
            continue;
        const int last = std::min(s.FrameCount - 1, kLeakFrames - 2);
        for (int i = 1; i <= last; ++i) {
            if (s.Frames[i + 1] != object.Frames[1] || s.Frames[i] < object.Frames[0])
                continue;
            if (parent < 0 || object.Frames[0] >= leaks[parent].Frames[0])
                parent = static_cast<int>(o);
            break;
        }
    }
    return parent;
}

// Leaks made while an object was built are part of that object's leak (and their own sons too).
void foldSons(std::vector<TLeak> &leaks)
{
    std::vector<int> root(leaks.size(), -1);
    for (std::size_t i = 0; i < leaks.size(); ++i) {
        const int parent = parentOf(leaks, i);
        if (parent < 0)
            continue;
        root[i] = root[parent] >= 0 ? root[parent] : parent;
        leaks[root[i]].Size += leaks[i].Size;
    }
    std::vector<TLeak> kept;
    for (std::size_t i = 0; i < leaks.size(); ++i)
        if (root[i] < 0)
            kept.push_back(std::move(leaks[i]));
    leaks = std::move(kept);
}

} // namespace

void *LeakAllocate(std::size_t size, void *callerFrame) noexcept
{
    if (!catching.load(std::memory_order_relaxed) || inside)
        return std::malloc(size ? size : 1);
    if (size > SIZE_MAX - sizeof(LeakHeader) - kFooter)
        return nullptr;
    auto *h = static_cast<LeakHeader *>(std::malloc(sizeof(LeakHeader) + size + kFooter));
    if (!h)
        return nullptr;
    h->Size = size;
    const auto frame = reinterpret_cast<std::uint64_t>(callerFrame);
    h->FrameCount =
        static_cast<std::uint16_t>(FrameChain(frame, frame, KnownStackTop(), h->Frames, kLeakFrames));
    h->Startup = StillInitialising();
    h->State = kLive;
    h->Guard = kGuard;
    std::memcpy(reinterpret_cast<char *>(h + 1) + size, &kGuard, sizeof kGuard);
    h->Next = nullptr;
    lock();
    h->Prev = tail;
    if (tail)
        tail->Next = h;
    else
        head = h;
    tail = h;
    unlock();
    return h + 1;
}

void LeakFree(void *block) noexcept
{
    if (!block)
        return;
    if (!everOn.load(std::memory_order_relaxed)) {
        std::free(block);
        return;
    }
    auto *h = static_cast<LeakHeader *>(block) - 1;
    if (h->Guard != kGuard) {
        std::free(block);
        return;
    }
    lock();
    if (h->State == kReleased) {
        unlock();
        return;
    }
    if (h->State != kLive) {
        unlock();
        if ((leakOptions & leak_option::kCheckFrees) && !inside)
            reportBlock(h, "EMultiFree", "Multi Free memory leak");
        return; // never handed to the allocator a second time
    }
    h->State = kFreed;
    if (h->Prev)
        h->Prev->Next = h->Next;
    else
        head = h->Next;
    if (h->Next)
        h->Next->Prev = h->Prev;
    else
        tail = h->Prev;
    unlock();
    if (footerOf(h) != kGuard && (leakOptions & leak_option::kCheckFrees) && !inside) {
        reportBlock(h, "EMemoryOverrun", "Memory Overrun leak");
        return;
    }
    std::free(h);
}

void SetLeakCatching(bool on, std::uint8_t options)
{
    leakOptions = options;
    if (on)
        everOn = true;
    catching = on;
}

bool LeakCatching()
{
    return catching.load();
}

void InitLeakCatcher()
{
    // A crash helper shares the program's file and options, but its blocks are not the program's.
    if (IsHelperProcess())
        return;
    TCrashModuleOptionsEx options("");
    if (!ReadOwnOptions(options))
        return;
    const std::uint8_t bits = options.Values().LeakOptions;
    if (options.Values().LogSwitch && (bits & leak_option::kCatch))
        SetLeakCatching(true, bits);
}

std::vector<TLeak> CollectLeaks()
{
    std::vector<TLeak> live;
    // A program that never announced main has no known end of its initialisation.
    const bool mainEntered = !StillInitialising();
    inside = true;
    lock();
    for (const LeakHeader *h = head; h; h = h->Next) {
        TLeak leak {};
        std::memcpy(leak.Frames, h->Frames, sizeof leak.Frames);
        leak.FrameCount = static_cast<int>(h->FrameCount);
        leak.Size = h->Size;
        leak.Count = 1;
        leak.Startup = mainEntered && h->Startup;
        if (h->Size >= 8)
            std::memcpy(&leak.FirstWord, h + 1, 8);
        live.push_back(leak);
    }
    unlock();
    for (TLeak &leak : live)
        leak.Name = className(leak.FirstWord);
    std::vector<TLeak> merged = MergeLeaks(live, leakOptions);
    inside = false;
    return merged;
}

std::vector<TLeak> MergeLeaks(const std::vector<TLeak> &live, std::uint8_t options)
{
    // The known runtime objects are what static initialisation made before main (the reporter's
    // own, the runtime's and libraries' that the program's statics started, the statics' own): they
    // live for the whole process, so being alive at its end is no leak. Purged before the cap.
    std::vector<const TLeak *> counted;
    for (const TLeak &leak : live) {
        if ((options & leak_option::kPurgeRuntime) && leak.Startup)
            continue;
        // The cap counts blocks, not merged lines: a flood of one leak must not hide the others' counts.
        if (counted.size() == static_cast<std::size_t>(kMaxReportedLeaks))
            break;
        counted.push_back(&leak);
    }
    // One line per allocating call and size, in the order of their first block.
    std::vector<TLeak> merged;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> index;
    for (const TLeak *counting : counted) {
        const TLeak &leak = *counting;
        const auto key = std::make_pair(leak.FrameCount ? leak.Frames[0] : 0, leak.Size);
        const auto found = index.find(key);
        if (found != index.end()) {
            merged[found->second].Size += leak.Size;
            merged[found->second].Count += leak.Count;
        } else {
            index.emplace(key, merged.size());
            merged.push_back(leak);
        }
    }
    if (options & leak_option::kFoldSons)
        foldSons(merged);
    return merged;
}

int ReportLeaks(const std::vector<TLeak> &leaks)
{
    inside = true;
    TCrashStackList stack;
    std::uint64_t totalSize = 0, totalCount = 0;
    std::uint64_t common = 0;
    bool first = true;
    int reported = 0;
    for (const TLeak &leak : leaks) {
        if (leak.FrameCount == 0 || leak.Frames[0] == 0)
            continue;
        const std::string name = leak.Name.empty() ? className(leak.FirstWord) : leak.Name;
        const TCrashStackList one = leakStack(leak, name, leak.Size, leak.Count);
        if (one.empty())
            continue;
        stack.insert(stack.end(), one.begin(), one.end());
        totalSize += leak.Size;
        totalCount += leak.Count;
        common = first ? leak.Frames[0] : (common == leak.Frames[0] ? common : 0);
        first = false;
        ++reported;
    }
    if (totalSize > 0 && !stack.empty()) {
        char message[160];
        std::snprintf(message, sizeof message, "Memory Leak: Total size=%llu - Count=%llu",
                      static_cast<unsigned long long>(totalSize),
                      static_cast<unsigned long long>(totalCount));
        TExceptionInfo info;
        TCaptureRequest request;
        request.Kind = TExceptionKind::Leak;
        request.ThreadId = CurrentTid();
        request.ClassName = "EMemoryLeak";
        request.Message = message;
        request.Address = common;
        BuildExceptionInfo(request, info);
        info.CallStack = &stack;
        TCaptureRequest prepared;
        prepared.Kind = TExceptionKind::Leak;
        prepared.Prepared = &info;
        const bool wasActive = IsActive();
        SetActive(true); // the reporter has finalised; the leak report is its last act
        DispatchException(prepared);
        SetActive(wasActive);
    }
    inside = false;
    return reported;
}

void FreeAllLeaks()
{
    lock();
    for (LeakHeader *h = head; h;) {
        LeakHeader *next = h->Next;
        // volatile: the compiler would drop a store into memory that is freed right after
        *static_cast<volatile std::uint32_t *>(&h->State) = kReleased;
        std::free(h);
        h = next;
    }
    head = tail = nullptr;
    unlock();
}

void DoneLeakCatcher()
{
    if (!catching.load())
        return;
    catching = false;
    ReportLeaks(CollectLeaks());
    if (leakOptions & leak_option::kFreeAll)
        FreeAllLeaks();
}

} // namespace crashtrap
