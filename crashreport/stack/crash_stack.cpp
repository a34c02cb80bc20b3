/*
 * Collects the likely calls of a stack into a list and gives each address a module and, where
 * possible, a name and line. WalkStack adds the exception address, follows the saved frame
 * pointers and then scans the remaining slots; each find goes through AddStackItem, which looks it
 * up and filters it. PostProcessStack runs last, over the part just added, and hides entries by
 * setting their kind to 0 instead of erasing them, so indexes stay valid. The two Format functions
 * turn results into text.
 */
#include "crashreport/stack/crash_stack.h"

#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/os/thread_stack.h"
#include "crashreport/stack/address_names.h"
#include "crashreport/stack/call_site.h"
#include "crashreport/stack/line_table.h"

#include <algorithm>
#include <cstdio>

namespace crashtrap {
namespace {

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The load base and file of the module holding an address; 0 outside every module.
std::uint64_t moduleOfAddress(std::uint64_t address, std::string *fileName)
{
    LoadedModule module = ModuleOfAddress(address);
    if (fileName && module.handle != 0)
        *fileName = std::move(module.fileName);
    return module.handle;
}

// Entries hidden by PostProcessStack have kind 0 and so drop out of its later searches.
bool namedKind(const TCrashStackEntry &entry)
{
    return entry.kind >= 2 && entry.kind <= 4;
}

// The next entry after `from` of kind 2 to 4 in module `handle`; list.size() when none.
std::size_t nextNamed(const TCrashStackList &list, std::size_t from, std::uint64_t handle)
{
    for (std::size_t j = from + 1; j < list.size(); ++j)
        if (namedKind(list[j]) && list[j].moduleHandle == handle)
            return j;
    return list.size();
}

// Needs the functions sorted by ascending address. With functions at 0x1000 and 0x1040, address
// 0x1038 finds 0x1040 as the first one beyond it and takes the one before, 0x1000.
void lookUpFunction(const TCrashModuleInfo &module, std::uint64_t address, TCrashStackEntry &entry)
{
    const TCrashFunctionsList &functions = module.functions;
    auto after = std::upper_bound(functions.begin(), functions.end(), address,
                                  [](std::uint64_t a, const TCrashFunctionInfo &f) { return a < f.address; });
    if (after == functions.begin())
        return;
    // Of several names at one place, the one that knows its size.
    auto at = after - 1;
    while (at != functions.begin() && at->size == 0 && (at - 1)->address == at->address)
        --at;
    // The last function has no successor to end it, so without a size it is credited with at most
    // 0x100000 bytes.
    const TCrashFunctionInfo &function = *at;
    // A symbol without a size reaches to the next one; with one, what lies past it (data, a GOT slot,
    // padding) is no part of it.
    if (!function.flag || (function.size != 0 && address - function.address >= function.size) ||
        (function.size == 0 && after == functions.end() && address - function.address > 0x100000))
        return;
    ParseFunctionName(function.name, entry);
}

} // namespace

void GetAddressInfo(std::uint64_t address, std::uint32_t threadId, TCrashStackEntry &entry,
                    std::uint8_t exceptionEntry, std::uint8_t threadFlag)
{
    // The entry may be reused by the caller; the reset keeps names of an earlier lookup from
    // surviving the early returns below.
    entry = TCrashStackEntry {};
    entry.address = address;
    entry.threadId = threadId;
    entry.threadFlag = threadFlag;
    entry.exceptionEntry = exceptionEntry;
    const std::uint64_t handle = moduleOfAddress(address, &entry.moduleFileName);
    // An address in a module for which the list has no information stays at kind 0, with the file
    // name as its only module data.
    TCrashModuleInfo *module = handle ? CrashModulesList().GetModuleInfo(handle) : nullptr;
    if (!module)
        return;
    entry.module = module;
    entry.moduleHandle = module->handle;
    entry.moduleFileName = module->fileName;
    entry.kind = 1;

    if (module->hasCTData && !module->debugData.empty()) {
        const ProcessMemory code;
        // Without a valid password the lookup still runs with an empty one; for encrypted versions
        // it then yields encoded names beginning with "?" but real line numbers.
        const LineTableModule table {&module->debugData, module->dataVersion,
                                     module->passwordValid ? module->debugPassword : std::string(),
                                     module->handle, &code};
        if (LookUpLineTable(table, address, entry))
            return;
    }

    TCTDebugLookup found;
    if (module->debugSource && module->debugSource->Lookup(address, found) && !found.procedureName.empty()) {
        entry.unitName = baseName(found.sourceFileName.empty() ? module->fileName : found.sourceFileName);
        // Must follow the assignment of unitName, which decides whether the first part of the name
        // is a class.
        SplitQualifiedName(found.procedureName, entry.unitName, entry);
        entry.line = found.lineNumber;
        entry.lineOffset = std::max(0, found.lineOffset);
        entry.kind = entry.line != 0 ? 4 : !entry.unitName.empty() ? 3 : !entry.procedureName.empty() ? 2 : 1;
        return;
    }
    if (!module->functions.empty())
        lookUpFunction(*module, address, entry);
}

void AddStackItem(std::uint64_t address, std::uint8_t exceptionEntry, TStackWalkState &state)
{
    // The cap counts the whole list, including entries of stacks walked earlier into it, and is
    // tested before the lookup to spare that work.
    if (state.list->size() >= kMaxStackEntries)
        return;
    TCrashStackEntry entry;
    if (state.resolveNames) {
        GetAddressInfo(address, state.threadId, entry, exceptionEntry, state.threadFlag);
    } else {
        entry.kind = 1;
        entry.threadFlag = state.threadFlag;
        entry.exceptionEntry = exceptionEntry;
        entry.threadId = state.threadId;
        entry.address = address;
        entry.moduleHandle = moduleOfAddress(address, &entry.moduleFileName);
    }
    // The mask has one bit per kind: 0x14 accepts kinds 2 and 4. Without name resolution each
    // entry has kind 1, so a mask lacking bit 1 drops them all.
    if ((state.acceptedKinds & (1u << entry.kind)) == 0)
        return;
    // Without a window maxCount is not consulted either.
    if (state.skipCount == -1) {
        state.list->push_back(std::move(entry));
        return;
    }
    // With skipCount 2 and maxCount 3, the first two accepted entries are skipped, the next three
    // appended and later ones merely counted. Entries rejected by the kind mask do not count as
    // seen.
    if (state.seen >= state.skipCount && (state.maxCount == -1 || state.added < state.maxCount)) {
        state.list->push_back(std::move(entry));
        ++state.added;
    }
    ++state.seen;
}

void WalkStack(TCrashStackList &list, const TStackWalkRequest &request, const MemoryReader &memory)
{
    // The list may already hold other stacks; remembering its size confines the post-processing to
    // start at this one's entries.
    const std::size_t startIndex = list.size();
    TStackWalkState state;
    state.list = &list;
    state.acceptedKinds = request.acceptedKinds;
    state.maxCount = request.maxCount;
    state.skipCount = request.skipCount;
    state.followThunks = request.followThunks;
    state.resolveNames = request.resolveNames;
    state.threadFlag = request.threadFlag;
    state.threadId = request.threadId;
    if (request.exceptionAddress)
        AddStackItem(*request.exceptionAddress, 1, state);

    const std::uint64_t start = request.stackStart;
    std::uint64_t top = request.stackTop;
    if (start < top && top - start > kMaxStackScanBytes)
        top = start + kMaxStackScanBytes;

    // The frame chain first: exact while every frame keeps its frame pointer.
    std::uint64_t scanFrom = start;
    std::uint64_t fp = request.framePointer;
    std::uint64_t topOfStack;
    if (fp && request.exceptionAddress && memory.ReadValue(start, topOfStack)) {
        // A leaf function keeps no frame: its return address is the value at the stack pointer.
        const CallSite leaf = MatchCallSite(memory, topOfStack, false);
        if (leaf.matched)
            AddStackItem(leaf.address, 0, state);
    }
    // A frame must lie inside the stack, be 8-byte aligned and have room for its two values. Each
    // saved pointer must also be higher than the current one, so a damaged or circular chain
    // cannot loop forever.
    while (fp >= start && fp % 8 == 0 && fp + 16 <= top) {
        std::uint64_t frame[2]; // saved frame pointer, return address
        if (!memory.Read(fp, frame, sizeof frame) || frame[1] == 0)
            break;
        const CallSite site = MatchCallSite(memory, frame[1], false);
        // If no call form matches, the return address minus 1 is used: it falls inside the
        // preceding instruction, so the lookup finds the calling line and not the one after it.
        AddStackItem(site.matched ? site.address : frame[1] - 1, 0, state);
        // The scan resumes behind the last frame read, so slots covered by the chain are not
        // listed twice. If the chain never starts, the scan covers the whole range.
        scanFrom = fp + 16;
        if (frame[0] <= fp)
            break;
        fp = frame[0];
    }

    // The rest by a scan for return addresses.
    std::int64_t readable = 0;
    // readable holds how many bytes ahead are known to be readable, so one probe of 400 bytes
    // serves 50 slots. Near an unreadable page the probe shrinks to one slot. A continue still
    // runs the loop step, leaving the count at or below 0, so the next slot is probed afresh. The
    // test at >= scanFrom ends the loop if the address wraps.
    for (std::uint64_t at = scanFrom; at + 8 <= top && at >= scanFrom; at += 8, readable -= 8) {
        if (readable <= 0) {
            if (memory.Readable(at, 400))
                readable = 400;
            else if (memory.Readable(at, 8))
                readable = 8;
            else
                continue;
        }
        std::uint64_t value;
        if (!memory.ReadValue(at, value)) {
            readable = 0;
            continue;
        }
        const CallSite site = MatchCallSite(memory, value, request.followThunks);
        if (!site.matched)
            continue;
        // The callee is more recent than the call that reached it, so it goes first in a list
        // ordered from the most recent call.
        if (site.target)
            AddStackItem(site.target, 0, state);
        AddStackItem(site.address, 0, state);
    }
    PostProcessStack(list, startIndex);
}

TCrashStackList GetCallStack(const TStackWalkRequest &request, const MemoryReader &memory)
{
    TCrashStackList list;
    // The copy lets names be forced on without changing the caller's request.
    TStackWalkRequest resolved = request;
    resolved.resolveNames = true;
    WalkStack(list, resolved, memory);
    return list;
}

void PostProcessStack(TCrashStackList &list, std::size_t startIndex)
{
    if (list.size() < 2 || startIndex >= list.size())
        return;
    // A call site seen again within the next two named entries of its module shows once.
    for (std::size_t i = list.size() - 1; i-- > startIndex;) {
        if (!namedKind(list[i]))
            continue;
        // The entry nearer the front is the one hidden. With A, B, A from one module at indexes 0
        // to 2, index 0 finds B next and A after it, so index 0 gets kind 0 and index 2 stays.
        // Going backwards means repeats already hidden further on no longer use up one of the two
        // places.
        const std::size_t j = nextNamed(list, i, list[i].moduleHandle);
        if (j == list.size())
            continue;
        if (list[j].address == list[i].address) {
            list[i].kind = 0;
            continue;
        }
        const std::size_t k = nextNamed(list, j, list[i].moduleHandle);
        if (k < list.size() && list[k].address == list[i].address)
            list[i].kind = 0;
    }
    // A procedure's entry point (line offset 0) hides the stale values between it and the frame of
    // the same procedure above it. The search stops at another thread's entries without folding:
    // folding across them would hide this thread's recent frames.
    for (std::size_t c = list.size() - 1; c >= 1 && c > startIndex; --c) {
        // Entries hidden by the pass above or by an earlier fold fail the kind test and start no
        // fold of their own.
        const TCrashStackEntry &entry = list[c];
        if (entry.kind != 4 || entry.lineOffset != 0)
            continue;
        for (std::size_t i = c - 1;; --i) {
            const TCrashStackEntry &other = list[i];
            if (other.threadId != entry.threadId || other.threadFlag != entry.threadFlag)
                break;
            if (other.lineOffset != 0 && other.unitName == entry.unitName &&
                other.className == entry.className && other.procedureName == entry.procedureName) {
                // Both ends of the fold stay: with the entry point at index 6 and its frame at
                // index 2, indexes 3 to 5 are hidden.
                for (std::size_t h = i + 1; h < c; ++h)
                    list[h].kind = 0;
                break;
            }
            // The index is unsigned, so the loop has to stop before it is decremented below 0.
            if (i == 0)
                break;
        }
    }
}

std::uint32_t GetStackOptionsKinds(std::uint8_t callStackOptions)
{
    // Lines are included whatever the options say; options value 3 adds kinds 2 and 3 and gives
    // 0x1C. Kinds 0 and 1 are never in the result.
    std::uint32_t kinds = 1u << 4;
    if (callStackOptions & 1)
        kinds |= 1u << 2;
    if (callStackOptions & 2)
        kinds |= 1u << 3;
    return kinds;
}

std::string FormatAddress(std::uint64_t address)
{
    TCrashStackEntry entry;
    GetAddressInfo(address, static_cast<std::uint32_t>(CurrentThreadId()), entry, 0, 0);
    // snprintf cuts a longer text to fit the buffer and still terminates it.
    char line[1400];
    std::snprintf(line, sizeof line, "$%16.16llx - [%16.16llx] %s - %s - %s - %s - %d[%d]",
                  static_cast<unsigned long long>(address),
                  static_cast<unsigned long long>(entry.moduleHandle), baseName(entry.moduleFileName).c_str(),
                  entry.unitName.c_str(), entry.className.c_str(), entry.procedureName.c_str(), entry.line,
                  entry.lineOffset);
    return line;
}

std::string FormatStackForInternalError()
{
    const ProcessMemory memory;
    TStackWalkRequest request;
    request.stackStart = CurrentStackPointer();
    request.stackTop = CurrentStackTop();
    // The chain starts at this function's own frame, so the first return address read leads to its
    // caller.
    request.framePointer = reinterpret_cast<std::uint64_t>(__builtin_frame_address(0));
    request.threadId = static_cast<std::uint32_t>(CurrentThreadId());
    TCrashStackList list;
    try {
        WalkStack(list, request, memory);
    } catch (...) {
        list.clear();
        // Name lookup is the richest source of exceptions, so the second attempt does without it.
        // The partial list is cleared first, or its entries would appear twice; the new ones carry
        // module and address but no line.
        request.resolveNames = false;
        WalkStack(list, request, memory);
    }
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TCrashStackEntry &e = list[i];
        char location[1100] = "";
        if (e.line != 0)
            std::snprintf(location, sizeof location, "- %s - %s - %s - %d[%d]", e.unitName.c_str(),
                          e.className.c_str(), e.procedureName.c_str(), e.line, e.lineOffset);
        char line[1400];
        // The index is printed as two hex digits and starts over at 00 after 256 entries.
        std::snprintf(line, sizeof line, "%02X $%16.16llx - [%16.16llx] %s %s\r\n",
                      static_cast<unsigned>(i & 0xFF), static_cast<unsigned long long>(e.address),
                      static_cast<unsigned long long>(e.moduleHandle), baseName(e.moduleFileName).c_str(),
                      location);
        if (i > 0)
            text += std::string(12, ' ');
        text += line;
    }
    return text;
}

} // namespace crashtrap
