// The hooks of the running program. The executable defines (and exports) these functions, so every
// call of the program and of its libraries reaches them first; each hands the call to the original
// found with dlsym(RTLD_NEXT) and, while the reporter is active, notes what capture needs.

#include "crashreport/capture/raise_capture.h"
#include "crashreport/capture/thread_hooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unwind.h>

#include <atomic>
#include <typeinfo>

namespace {

template <class F> F original(std::atomic<F> &cache, const char *name)
{
    F found = cache.load(std::memory_order_relaxed);
    if (!found) {
        found = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        cache.store(found, std::memory_order_relaxed);
    }
    return found;
}

using ThrowFn = void (*)(void *, std::type_info *, void (*)(void *));
using RethrowFn = void (*)();
using RaiseFn = _Unwind_Reason_Code (*)(_Unwind_Exception *);
using CreateFn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

std::atomic<ThrowFn> realThrow {nullptr};
std::atomic<RaiseFn> realRaise {nullptr};
std::atomic<RaiseFn> realResume {nullptr};
std::atomic<CreateFn> realCreate {nullptr};

} // namespace

extern "C" {

__attribute__((noreturn)) void __cxa_throw(void *object, std::type_info *type, void (*destroy)(void *))
{
    crashtrap::NoteRaise(object, type, __builtin_return_address(0), __builtin_frame_address(0));
    original(realThrow, "__cxa_throw")(object, type, destroy);
    __builtin_unreachable();
}

_Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception *exception)
{
    const _Unwind_Reason_Code code = original(realRaise, "_Unwind_RaiseException")(exception);
    // A return means that no handler takes the exception; the thrower's frames are still there.
    crashtrap::OnUncaughtRaise(exception, __builtin_frame_address(0));
    return code;
}

_Unwind_Reason_Code _Unwind_Resume_or_Rethrow(_Unwind_Exception *exception)
{
    const _Unwind_Reason_Code code = original(realResume, "_Unwind_Resume_or_Rethrow")(exception);
    crashtrap::OnUncaughtRaise(exception, __builtin_frame_address(0));
    return code;
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*procedure)(void *), void *argument)
{
    const CreateFn create = original(realCreate, "pthread_create");
    void *start = crashtrap::PrepareThreadStart(procedure, argument, __builtin_frame_address(0));
    if (!start)
        return create(thread, attr, procedure, argument);
    const int result = create(thread, attr, crashtrap::ThreadStartTrampoline, start);
    if (result != 0)
        crashtrap::ForgetThreadStart(start);
    return result;
}

} // extern "C"
