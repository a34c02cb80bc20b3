#pragma once

// The one door into processing. A capture request is plain data that any capture point can fill,
// a signal handler included; the exception thread, started at installation, turns it into a
// TExceptionInfo and calls ProcessException while the caller waits. One exception at a time in the
// whole process: other callers wait their turn; a thread whose own exception is being processed
// and raises again is not reported a second time. Waiting sleeps in 10 ms steps and, outside a
// signal handler, runs the calls processing hands over to the waiting thread.

#include "crashreport/capture/exception_info.h"

#include <cstdint>
#include <functional>
#include <typeinfo>

namespace crashtrap {

struct TCaptureRequest {
    TExceptionKind Kind = TExceptionKind::Signal;
    std::uint8_t CallMode = 0;
    bool InSignalHandler = false;
    int Signal = 0, SignalCode = 0;
    std::uint64_t FaultAddress = 0;
    bool WriteAccess = false;
    TCpuContext Context;
    std::uint32_t ThreadId = 0;
    std::uint64_t StackPosition = 0, StackTop = 0, FramePointer = 0;
    std::uint64_t Address = 0;
    // A C++ raise: the thrown object and its type, and the copy of the stack around the throw.
    void *Object = nullptr;
    const std::type_info *Type = nullptr;
    std::uint64_t RaiseStack = 0, RaiseFrame = 0;
    const unsigned char *RaiseWindow = nullptr;
    std::uint32_t RaiseWindowSize = 0;
    const char *ClassName = nullptr; // static texts, for a capture without an object
    const char *Message = nullptr;
    // Given whole (freeze, handled, leak): used as it stands.
    const TExceptionInfo *Prepared = nullptr;
};

// Returns the processing result: 0 consumed, 1 handed on to the standard handling, also when nothing
// was done (inactive, filtered thread, re-entry).
std::uint8_t DispatchException(const TCaptureRequest &request);

// Runs on the exception thread; false when it could not start.
bool StartExceptionThread();
void StopExceptionThread();
std::uint32_t ExceptionThreadId();

// Called by processing on the exception thread: runs `procedure` on the waiting thread (the dialog
// on the GUI thread), or at once when the waiting thread cannot run it.
void RunOnWaitingThread(const std::function<void()> &procedure);

// How many exceptions the exception thread has taken on and processed so far, and how many threads
// wait for their turn.
int ReceivedCount();
int ProcessedCount();
int WaitingCount();

// Threads whose exceptions are ignored (the reporter's own threads).
void FilterThread(std::uint32_t threadId, bool filtered);
bool IsThreadFiltered(std::uint32_t threadId);

// The reporter is installed and active (the module carries its configuration block and the options
// activate it).
bool IsActive();
void SetActive(bool active);
// The main thread, known from installation.
std::uint32_t MainThreadId();
void SetMainThreadId(std::uint32_t threadId);

// Builds the record processing receives (on the exception thread: it allocates).
void BuildExceptionInfo(const TCaptureRequest &request, TExceptionInfo &info);

} // namespace crashtrap
