// The hooks of the running program. The executable defines (and exports) these functions, so every
// call of the program and of its libraries reaches them first; each hands the call to the original
// found with dlsym(RTLD_NEXT) and, while the reporter is active, notes what capture needs.
//
// The throw hook leaves no frame behind: it notes the throw and jumps to the original, so the
// unwinder has no extra frame to walk and a throw costs what it cost before. An exception that no
// handler takes ends in std::terminate with the thrower's frames still in place (the search found no
// handler, nothing was unwound): the terminate handler reports it.

#include "crashreport/capture/raise_capture.h"
#include "crashreport/capture/thread_hooks.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <typeinfo>

namespace {

using CreateFn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
std::atomic<CreateFn> realCreate {nullptr};

} // namespace

extern "C" {

// Read by the jump at the end of the throw hook.
void *crashtrap_realThrow = nullptr;

// `returnAddress` lies at `stack`; `frame` is the thrower's frame pointer.
void crashtrap_noteThrow(void *object, std::type_info *type, void *returnAddress, void *stack, void *frame)
{
    if (!crashtrap_realThrow)
        crashtrap_realThrow = dlsym(RTLD_NEXT, "__cxa_throw");
    crashtrap::NoteRaise(object, type, returnAddress, stack, frame);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*procedure)(void *), void *argument)
{
    CreateFn create = realCreate.load(std::memory_order_relaxed);
    if (!create) {
        create = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
        realCreate.store(create, std::memory_order_relaxed);
    }
    void *start = crashtrap::PrepareThreadStart(procedure, argument, __builtin_frame_address(0));
    if (!start)
        return create(thread, attr, procedure, argument);
    const int result = create(thread, attr, crashtrap::ThreadStartTrampoline, start);
    if (result != 0)
        crashtrap::ForgetThreadStart(start);
    return result;
}

} // extern "C"

// __cxa_throw(object, type, destructor): the three arguments are kept across the note, then the
// original is entered as if called from the throw site.
asm(R"(
    .text
    .globl __cxa_throw
    .type __cxa_throw, @function
__cxa_throw:
    .cfi_startproc
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    pushq %rdx
    .cfi_adjust_cfa_offset 8
    movq 24(%rsp), %rdx
    leaq 24(%rsp), %rcx
    movq %rbp, %r8
    call crashtrap_noteThrow@PLT
    popq %rdx
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    jmp *crashtrap_realThrow(%rip)
    .cfi_endproc
    .size __cxa_throw, .-__cxa_throw
)");
