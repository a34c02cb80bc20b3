#pragma once

// C++ exceptions. Every throw is noted in the thrower's block (object, type, throw site and a copy
// of the stack around it). Every exception that ends the program passes std::terminate: one that no
// handler takes (the search found none and nothing was unwound), one rethrown by a catch-all that
// nothing catches, one through a noexcept frame, one thrown during unwinding. The terminate handler
// reports it once with the frames noted at its throw, then ends the program with exit code 1, or,
// when processing hands it on, through the terminate handler that was installed before.

#include <cstdint>
#include <typeinfo>

namespace crashtrap {

// `stack` is where the throw's return address lies, `frame` the thrower's frame pointer.
void NoteRaise(void *object, const std::type_info *type, void *returnAddress, void *stack, void *frame);

// ExceptionManager: called inside a catch block of the program's own handlers (a Qt notify
// override, a worker's catch-all) to report the exception being handled; the program then goes on.
// Returns 0 when the exception was consumed; non-zero when the program's own handling is to take it
// too (processing handed it on, or nothing was done: no exception, reporter inactive).
std::uint8_t ExceptionManager(std::uint8_t callMode = 1);

void InstallTerminateHandler();
void RemoveTerminateHandler();

} // namespace crashtrap
