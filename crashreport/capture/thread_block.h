#pragma once

// The per-thread block: what capture knows of the calling thread (its id and stack), the last
// exception raised in it (with a copy of the stack around the throw, so that the throw's frames can
// be walked after they are gone) and the re-entry flags. Every field is trivially initialised and
// lives in initial-exec thread-local storage, so a signal handler may read and write it.

#include "crashreport/capture/exception_info.h"

#include <atomic>
#include <cstdint>
#include <typeinfo>

namespace crashtrap {

constexpr std::size_t kRaiseWindowBytes = 4096;

struct TThreadBlock {
    std::uint32_t ThreadId;
    std::uint64_t StackTop; // 0 until known
    bool Registered;        // created through the thread hook (or the main thread)
    bool Catching;          // a raise is being recorded or reported by this thread
    bool Dispatching;       // this thread waits for its exception to be processed
    bool InTerminate;

    // The last raise of this thread.
    void *RaiseObject;
    const std::type_info *RaiseType;
    std::uint64_t RaiseAddress; // the return address of the throw call
    std::uint64_t RaiseStack;   // the stack position of the copy
    std::uint64_t RaiseFrame;   // the frame pointer at the throw
    std::uint32_t RaiseWindowSize;
    unsigned char RaiseWindow[kRaiseWindowBytes];
};

TThreadBlock &ThreadBlock();

// The calling thread's id, cached in its block.
std::uint32_t CurrentTid();

// Fills the calling thread's stack top when not known yet (not for signal handlers).
std::uint64_t KnownStackTop();

// Up to kMaxRaiseFrames return addresses along the frame-pointer chain from `frame`, each frame
// checked to lie inside [low, top) and to grow; never faults on a sound stack.
int FrameChain(std::uint64_t frame, std::uint64_t low, std::uint64_t top, std::uint64_t *out, int max);

} // namespace crashtrap
