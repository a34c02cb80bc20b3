#pragma once

// A shared library opened at run time with its functions looked up by name, for the libraries the
// program's start should not pay for. A failure is logged as a problem, named by subject.

#include "platform/diag/problem_log.h"

#include <dlfcn.h>
#include <string>
#include <type_traits>

namespace platform {

// Opens fileName and calls fill(resolve), where resolve(name, pointer) sets one function pointer
// and says whether the library has it. A library that cannot be opened, or lacks a function fill
// asks for, is closed again and the result is false; a complete one stays loaded for the life of
// the process (its threads and handles may outlive any caller).
template <class Fill> bool openRuntimeLibrary(const char *fileName, const std::string &subject, Fill fill)
{
    void *library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        logProblem(subject + ": cannot load " + fileName + ": " + (why ? why : "unknown"));
        return false;
    }
    const auto resolve = [&](const char *name, auto &function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        if (!function)
            logProblem(subject + ": " + fileName + " lacks " + name);
        return function != nullptr;
    };
    if (!fill(resolve)) {
        dlclose(library);
        return false;
    }
    return true;
}

} // namespace platform
