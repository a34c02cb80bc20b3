#include "crashreport/capture/exception_dispatch.h"

#include "crashreport/capture/crash_threads_list.h"
#include "crashreport/capture/thread_block.h"
#include "crashreport/core/never_destroyed.h"
#include "crashreport/core/run_in_main_thread.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/stack/call_site.h"
#include "crashreport/stack/stack_snapshot.h"

#include <QApplication>
#include <QThread>

#include <cxxabi.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace crashtrap {

std::atomic<const TExceptionInfo *> currentExceptionSlot {nullptr};

const TExceptionInfo *CurrentException()
{
    return currentExceptionSlot.load();
}

namespace {

std::atomic<bool> active {false};
std::atomic<std::uint32_t> mainThread {0};
std::atomic<std::uint32_t> owner {0}; // the thread whose exception is processed
std::atomic<int> waiting {0};
std::atomic<int> processed {0};
std::atomic<int> received {0};
std::atomic<std::uint32_t> filtered[8];

// The exception thread's mailbox: 0 idle, 1 request posted, 2 done, 3 stop.
std::atomic<int> state {0};
const TCaptureRequest *posted = nullptr;
std::atomic<std::uint8_t> postedResult {1};
std::atomic<std::uint32_t> exceptionThread {0};
pthread_t exceptionThreadHandle;
std::atomic<bool> waiterCanRun {false};
std::atomic<const std::function<void()> *> handedOver {nullptr};

void futexWait(std::atomic<int> &word, int value, long timeoutNs)
{
    timespec timeout {0, timeoutNs};
    syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAIT_PRIVATE, value,
            timeoutNs ? &timeout : nullptr, nullptr, 0);
}

void futexWake(std::atomic<int> &word)
{
    syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void pause(long ns)
{
    const timespec t {0, ns};
    nanosleep(&t, nullptr);
}

std::string hex16(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

std::string demangled(const std::type_info *type)
{
    if (!type)
        return "Exception";
    int status = 0;
    char *name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type->name();
    std::free(name);
    return out;
}

std::string whatOf(void *object, const std::type_info *type)
{
    if (!object || !type)
        return {};
    void *adjusted = object;
    if (!typeid(std::exception).__do_catch(type, &adjusted, 1))
        return {};
    try {
        return static_cast<const std::exception *>(adjusted)->what();
    } catch (...) {
        return {};
    }
}

struct SignalName {
    const char *ClassName;
    std::uint32_t Code;
};

SignalName signalName(const TCaptureRequest &r)
{
    switch (r.Signal) {
    case SIGSEGV: {
        const std::uint64_t sp = r.Context.rsp;
        const bool overflow =
            r.FaultAddress != 0 && r.FaultAddress + 0x10000 >= sp && r.FaultAddress <= sp + 0x1000;
        return overflow ? SignalName {"EStackOverflow", 0xC00000FD}
                        : SignalName {"EAccessViolation", 0xC0000005};
    }
    case SIGFPE:
        switch (r.SignalCode) {
        case FPE_INTDIV:
            return {"EDivByZero", 0xC0000094};
        case FPE_INTOVF:
            return {"EIntOverflow", 0xC0000095};
        case FPE_FLTDIV:
            return {"EZeroDivide", 0xC000008E};
        case FPE_FLTOVF:
            return {"EOverflow", 0xC0000091};
        case FPE_FLTUND:
            return {"EUnderflow", 0xC0000093};
        default:
            return {"EInvalidOp", 0xC0000090};
        }
    case SIGILL:
        return {"EExternalException", 0xC000001D};
    case SIGBUS:
        return {"EExternalException", 0xC0000006};
    default:
        return {"EExternalException", 0xC0000409};
    }
}

std::string signalMessage(const TCaptureRequest &r, const SignalName &name)
{
    if (name.Code == 0xC0000005) {
        std::string module = ModuleOfAddress(r.Address).fileName;
        if (!module.empty())
            module = " in module '" + module.substr(module.rfind('/') + 1) + "'";
        return "Access violation at address " + hex16(r.Address) + module + ". " +
               (r.WriteAccess ? "Write" : "Read") + " of address " + hex16(r.FaultAddress) + ".";
    }
    if (name.Code == 0xC00000FD)
        return "Stack overflow.";
    if (r.Signal == SIGFPE)
        return name.Code == 0xC0000094 ? "Division by zero." : "Floating point or integer arithmetic error.";
    if (r.Signal == SIGABRT)
        return "Abnormal program termination (SIGABRT).";
    if (r.Signal == SIGILL)
        return "Illegal instruction at address " + hex16(r.Address) + ".";
    return "Bus error at address " + hex16(r.Address) + ".";
}

// The call sites in the copy of the stack around a throw, the throw's own call first.
void raiseFrames(const TCaptureRequest &r, TRaiseFrames &frames)
{
    StackSnapshot copy;
    copy.start = r.RaiseStack;
    copy.bytes.assign(reinterpret_cast<const char *>(r.RaiseWindow), r.RaiseWindowSize);
    copy.framePointer = r.RaiseFrame;
    const SnapshotMemory memory(copy);
    std::uint64_t site = r.Address;
    const CallSite call = MatchCallSite(memory, r.Address, false);
    if (call.matched)
        site = call.address;
    TCrashStackList list;
    TStackWalkRequest walk;
    walk.exceptionAddress = site;
    walk.stackStart = r.RaiseStack;
    walk.stackTop = r.RaiseStack + r.RaiseWindowSize;
    walk.framePointer = r.RaiseFrame;
    walk.resolveNames = false;
    WalkStack(list, walk, memory);
    for (const TCrashStackEntry &e : list) {
        if (frames.Count == kMaxRaiseFrames)
            break;
        // The throw's call is found again in the copy as the return address behind it.
        if (frames.Count > 0 && frames.Address[static_cast<std::size_t>(frames.Count - 1)] == e.address)
            continue;
        frames.Address[static_cast<std::size_t>(frames.Count++)] = e.address;
    }
    if (frames.Count == 0)
        frames.Address[static_cast<std::size_t>(frames.Count++)] = site;
}

std::string moduleFileName()
{
    static NeverDestroyed<std::string> name([] {
        for (const LoadedModule &m : EnumerateLoadedModules())
            if (m.main)
                return m.fileName;
        return std::string();
    }());
    return name.get();
}

std::uint8_t processNow(const TCaptureRequest &request)
{
    TExceptionInfo built;
    const TExceptionInfo *info = request.Prepared;
    if (!info) {
        BuildExceptionInfo(request, built);
        info = &built;
    }
    ProcessMemory memory;
    TExceptionInfo withMemory;
    if (!info->Memory) {
        withMemory = *info;
        withMemory.Memory = &memory;
        if (withMemory.StackTop == 0)
            withMemory.StackTop = memory.RangeEnd(withMemory.StackPosition);
        info = &withMemory;
    }
    currentExceptionSlot = info;
    std::uint8_t result = 1;
    try {
        result = ProcessException(*info);
    } catch (...) {
        std::fprintf(stderr, "CrashTrap: processing failed\n");
    }
    currentExceptionSlot = nullptr;
    return result;
}

void *exceptionThreadMain(void *)
{
    MainThreadRunner().SetProcessingThread(std::this_thread::get_id());
    exceptionThread = CurrentTid();
    FilterThread(exceptionThread, true);
    std::free(std::malloc(64)); // binds this thread to its own allocator arena now
    for (;;) {
        int s = state.load();
        if (s == 3) {
            MainThreadRunner().SetProcessingThread({});
            MainThreadRunner().RunPending(); // their callers run them themselves from now on
            return nullptr;
        }
        if (s != 1) {
            MainThreadRunner().RunPending();
            futexWait(state, s, 0);
            continue;
        }
        ++received;
        postedResult = processNow(*posted);
        state = 2;
        futexWake(state);
    }
}

} // namespace

void BuildExceptionInfo(const TCaptureRequest &r, TExceptionInfo &info)
{
    info.Kind = r.Kind;
    info.CallMode = r.CallMode;
    info.Address = r.Address;
    info.ThreadId = r.ThreadId;
    info.MainThread = r.ThreadId == MainThreadId();
    info.Context = r.Context;
    info.StackPosition = r.StackPosition;
    info.StackTop = r.StackTop;
    info.FramePointer = r.FramePointer;
    info.Unhandled = r.Kind != TExceptionKind::Handled && r.Kind != TExceptionKind::Freeze;
    info.WaiterInSignalHandler = r.InSignalHandler;
    info.ModuleFileName = moduleFileName();
    const auto slash = info.ModuleFileName.rfind('/');
    info.ApplicationTitle = info.ModuleFileName.substr(slash == std::string::npos ? 0 : slash + 1);
    if (r.Kind == TExceptionKind::Signal) {
        const SignalName name = signalName(r);
        info.ClassName = name.ClassName;
        info.ExceptionCode = name.Code;
        info.Message = signalMessage(r, name);
        info.Signal = r.Signal;
        info.SignalCode = r.SignalCode;
        info.FaultAddress = r.FaultAddress;
        info.WriteAccess = r.WriteAccess;
    } else {
        info.ClassName = r.ClassName ? r.ClassName : demangled(r.Type);
        info.Message = r.Message ? r.Message : whatOf(r.Object, r.Type);
        info.ExceptionCode = 0x0EEDFADE; // a language exception
    }
    if (r.RaiseWindow && r.RaiseWindowSize)
        raiseFrames(r, info.RaiseFrames);
    TCrashThreadEntry entry;
    if (CrashThreadsList().Find(r.ThreadId, entry)) {
        info.ParentThreadId = entry.ParentThreadId;
        info.CreationFrames = entry.CreationFrames;
        if (info.StackTop == 0)
            info.StackTop = entry.StackTop;
    }
    const auto *gui = qobject_cast<QApplication *>(QCoreApplication::instance());
    const bool waiterIsGui = gui && gui->thread() && info.MainThread && r.Kind != TExceptionKind::Freeze;
    info.InProcessDialogPossible = gui && !(waiterIsGui && r.InSignalHandler);
}

std::uint8_t DispatchException(const TCaptureRequest &request)
{
    TThreadBlock &block = ThreadBlock();
    const std::uint32_t self = CurrentTid();
    if (!IsActive() || IsThreadFiltered(self) || block.Dispatching)
        return 1;
    block.Dispatching = true;
    ++waiting;
    std::uint32_t expected = 0;
    while (!owner.compare_exchange_weak(expected, self)) {
        expected = 0;
        pause(1000000);
    }
    std::uint8_t result = 1;
    const bool inline_ =
        request.Kind == TExceptionKind::Leak || exceptionThread.load() == 0 || exceptionThread.load() == self;
    if (inline_) {
        result = processNow(request);
    } else {
        posted = &request;
        waiterCanRun = !request.InSignalHandler;
        state = 1;
        futexWake(state);
        for (int s; (s = state.load()) != 2;) {
            if (const auto *procedure = handedOver.load(); procedure && waiterCanRun) {
                try {
                    (*procedure)();
                } catch (...) {
                }
                handedOver = nullptr;
            }
            futexWait(state, s, 10000000);
        }
        result = postedResult;
        waiterCanRun = false;
        state = 0;
    }
    ++processed;
    owner = 0;
    --waiting;
    block.Dispatching = false;
    return result;
}

void RunOnWaitingThread(const std::function<void()> &procedure)
{
    if (CurrentTid() != exceptionThread.load() || !waiterCanRun.load()) {
        procedure();
        return;
    }
    handedOver = &procedure;
    futexWake(state);
    while (handedOver.load())
        pause(10000000);
}

bool StartExceptionThread()
{
    if (exceptionThread.load() != 0)
        return true;
    state = 0;
    MainThreadRunner().SetWake([] { futexWake(state); });
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    const int rc = pthread_create(&exceptionThreadHandle, &attr, exceptionThreadMain, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return false;
    while (exceptionThread.load() == 0)
        pause(100000);
    return true;
}

void StopExceptionThread()
{
    if (exceptionThread.load() == 0)
        return;
    state = 3;
    futexWake(state);
    pthread_join(exceptionThreadHandle, nullptr);
    FilterThread(exceptionThread, false);
    exceptionThread = 0;
    state = 0;
}

std::uint32_t ExceptionThreadId()
{
    return exceptionThread.load();
}

int ReceivedCount()
{
    return received.load();
}

int ProcessedCount()
{
    return processed.load();
}

int WaitingCount()
{
    return waiting.load();
}

void FilterThread(std::uint32_t threadId, bool on)
{
    for (auto &slot : filtered) {
        std::uint32_t expected = on ? 0 : threadId;
        if (slot.compare_exchange_strong(expected, on ? threadId : 0))
            return;
    }
}

bool IsThreadFiltered(std::uint32_t threadId)
{
    for (const auto &slot : filtered)
        if (slot.load() == threadId)
            return true;
    return false;
}

bool IsActive()
{
    return active.load(std::memory_order_relaxed);
}

void SetActive(bool on)
{
    active = on;
}

std::uint32_t MainThreadId()
{
    return mainThread.load();
}

void SetMainThreadId(std::uint32_t threadId)
{
    mainThread = threadId;
}

} // namespace crashtrap
