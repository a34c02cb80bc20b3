#pragma once

// The hand-over from capture to processing: one captured exception, as the hooks, the signal handler,
// the terminate handler, the freeze watchdog and the leak catcher record it, and the one call that
// processes it (defined by processing). Capture calls ProcessException on the exception thread, one
// exception at a time in the whole process; the faulting thread waits meanwhile, so its stack stays
// intact for the walk. After it returns, capture continues the program or ends it: a fault ends it
// (the signal is raised again with the default action), an exception that no handler takes ends it
// with exit code 1, a handled exception and a freeze continue. Processing that restarts or
// terminates the program itself does so before returning (RestartProgram).
//
// When an in-process window cannot be shown (the waiting thread is the GUI thread held in a signal
// handler, or there is no GUI), processing hands the report to a helper process: this very executable
// started with the single argument kHelperArgument + the hand-over file (see crash_helper.h).

#include "crashreport/os/safe_memory.h"
#include "crashreport/stack/crash_stack.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace crashtrap {

enum class TExceptionKind : std::uint8_t {
    CppThrow,  // a C++ exception that no handler takes (found while the stack is intact)
    Signal,    // SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT
    Terminate, // std::terminate (an exception through a noexcept frame, a throw during unwinding)
    Freeze,    // EFrozenApplication: the main thread did not answer in time
    Leak,      // EMemoryLeak, EMemoryOverrun, EMultiFree: processed inline, CallStack given. The leak
               // report comes at the very end of the process, after every static object (also the
               // function-local ones) has been destroyed: processing builds afresh what it needs.
    Handled    // ExceptionManager / ReportException: the program handles it and goes on
};

// The registers of the faulting thread at the fault (a signal or the freeze watchdog), or at the
// raise (a throw: the hook's caller). Valid is false when none were taken.
struct TCpuContext {
    std::uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
    std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    std::uint64_t rip = 0, rflags = 0;
    bool Valid = false;
};

// Return addresses recorded when an exception was raised (frame-pointer chain from the throw site,
// the throw site first). A throw whose frames are gone when it is reported (a rethrow by a catch-all,
// a noexcept frame, std::thread) is reported with these.
constexpr int kMaxRaiseFrames = 48;
struct TRaiseFrames {
    std::array<std::uint64_t, kMaxRaiseFrames> Address {};
    int Count = 0;
};

struct TExceptionInfo {
    TExceptionKind Kind = TExceptionKind::CppThrow;
    std::string ClassName;     // demangled C++ type, or EAccessViolation, EStackOverflow, EDivByZero, ...
    std::string Message;       // what() of a std::exception; the access-violation text of a fault
    std::uint64_t Address = 0; // the faulting instruction, the throw site, a leak's first call
    std::uint32_t ExceptionCode = 0; // Windows-style codes kept for the report types (0xC0000005, ...)
    int Signal = 0, SignalCode = 0;  // for a fault: signal number and si_code
    std::uint64_t FaultAddress = 0;  // si_addr of a fault
    bool WriteAccess = false;        // an access violation by a write

    std::uint32_t ThreadId = 0; // the faulting thread (the main thread for a freeze)
    bool MainThread = false;
    std::uint32_t ParentThreadId = 0; // the thread that created the faulting one, 0 unknown
    TRaiseFrames CreationFrames;      // where the faulting thread was created

    TCpuContext Context;
    std::uint64_t StackPosition = 0; // where the stack walk starts (rsp of the context, or the raise)
    std::uint64_t StackTop = 0;      // one past the faulting thread's stack
    std::uint64_t FramePointer = 0;  // first frame of the frame chain, 0 for a scan only
    // Reads the faulting thread's stack: the live process (the thread waits), or a copy taken while
    // the thread was held (a freeze). Never null while ProcessException runs.
    const MemoryReader *Memory = nullptr;
    TRaiseFrames RaiseFrames;                   // Count 0 when the live stack is to be walked
    const TCrashStackList *CallStack = nullptr; // given (a leak report): processing takes it as it is

    std::uint8_t CallMode = 0; // 0 raise path and threads, 1 application handlers and freeze, 2 runtime
    bool Unhandled = true;     // false for Handled and Freeze
    // The waiting thread sits in a signal handler (nothing may be handed over to it to run) or has
    // no event loop to pump.
    bool WaiterInSignalHandler = false;
    // An in-process window may be shown: a GUI exists and the waiting thread is not the GUI thread.
    bool InProcessDialogPossible = false;
    std::string ModuleFileName;   // the executable
    std::string ApplicationTitle; // the program's name
    std::uint8_t OutputKind = 0;  // 0 automatic, 1 never a web page, 2 a web page
};

// Implemented by processing: makes, stores, shows and sends the report. Returns 1 when the exception
// is handed on to the standard handling after it (a filter's standard handler, a notify veto,
// behaviour option 0x80), 0 when it is consumed (also by a filter that drops it). Runs on the
// exception thread (a leak report: on the caller).
std::uint8_t ProcessException(const TExceptionInfo &info);

// The exception being processed, for code that processing calls back (nullptr when none).
const TExceptionInfo *CurrentException();

} // namespace crashtrap
