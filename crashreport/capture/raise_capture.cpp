#include "crashreport/capture/raise_capture.h"

#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/thread_block.h"

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace crashtrap {
namespace {

std::terminate_handler previousTerminate = nullptr;

// Copies the stack from `frame` up to kRaiseWindowBytes (or the stack top) into the block.
void copyWindow(TThreadBlock &block, void *frame)
{
    const auto start = reinterpret_cast<std::uint64_t>(frame);
    const std::uint64_t top = KnownStackTop();
    const std::uint64_t size = top > start ? std::min<std::uint64_t>(top - start, kRaiseWindowBytes) : 0;
    std::memcpy(block.RaiseWindow, frame, size);
    block.RaiseWindowSize = static_cast<std::uint32_t>(size);
    block.RaiseStack = start;
    block.RaiseFrame = start; // the caller gives the frame pointer when it knows it
}

void fillFromRecord(const TThreadBlock &block, TCaptureRequest &request)
{
    request.Object = block.RaiseObject;
    request.Type = block.RaiseType;
    request.Address = block.RaiseAddress;
    request.RaiseStack = block.RaiseStack;
    request.RaiseFrame = block.RaiseFrame;
    request.RaiseWindow = block.RaiseWindow;
    request.RaiseWindowSize = block.RaiseWindowSize;
    request.StackPosition = block.RaiseStack;
    request.FramePointer = block.RaiseFrame;
}

[[noreturn]] void terminateHandler()
{
    TThreadBlock &block = ThreadBlock();
    if (IsActive() && !block.InTerminate) {
        block.InTerminate = true;
        const std::type_info *type = abi::__cxa_current_exception_type();
        {
            TCaptureRequest request;
            request.Kind = TExceptionKind::Terminate;
            request.CallMode = 2;
            request.ThreadId = CurrentTid();
            request.StackTop = KnownStackTop();
            if (type && block.RaiseType == type) {
                request.Kind = TExceptionKind::CppThrow;
                fillFromRecord(block, request);
            } else {
                copyWindow(block, __builtin_frame_address(0));
                block.RaiseAddress = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
                block.RaiseObject = nullptr;
                block.RaiseType = type;
                fillFromRecord(block, request);
                if (!type) {
                    request.ClassName = "std::terminate";
                    request.Message = "terminate called without an active exception";
                }
            }
            // Handed on, the exception gets the runtime's own ending (its message, then abort), which
            // the fault handler leaves unreported.
            if (DispatchException(request) == 0)
                std::_Exit(1);
        }
    }
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

void NoteRaise(void *object, const std::type_info *type, void *returnAddress, void *stack, void *frame)
{
    if (!IsActive())
        return;
    TThreadBlock &block = ThreadBlock();
    if (block.Dispatching || block.InTerminate)
        return;
    block.RaiseObject = object;
    block.RaiseType = type;
    block.RaiseAddress = reinterpret_cast<std::uint64_t>(returnAddress);
    copyWindow(block, stack);
    block.RaiseFrame = reinterpret_cast<std::uint64_t>(frame);
}

std::uint8_t ExceptionManager(std::uint8_t callMode)
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!IsActive() || !type)
        return 1;
    TThreadBlock &block = ThreadBlock();
    TCaptureRequest request;
    request.Kind = TExceptionKind::Handled;
    request.CallMode = callMode;
    request.ThreadId = CurrentTid();
    request.StackTop = KnownStackTop();
    if (block.RaiseType != type) {
        copyWindow(block, __builtin_frame_address(0));
        block.RaiseAddress = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
        block.RaiseObject = nullptr;
        block.RaiseType = type;
    }
    fillFromRecord(block, request);
    return DispatchException(request);
}

void InstallTerminateHandler()
{
    previousTerminate = std::set_terminate(terminateHandler);
}

void RemoveTerminateHandler()
{
    std::set_terminate(previousTerminate);
}

} // namespace crashtrap
