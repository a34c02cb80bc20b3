#pragma once

// C++ exceptions. Every throw is noted in the thrower's block (object, type, throw site and a copy
// of the stack around it: a few hundred nanoseconds). An exception that no handler takes is
// reported when the unwinder's search returns, while the thrower's stack is still intact; one that
// ends in std::terminate (through a noexcept frame, a throw during unwinding) is reported by the
// terminate handler with the frames noted at its throw. The hooks of install/ call these.

#include <typeinfo>

namespace crashtrap {

void NoteRaise(void *object, const std::type_info *type, void *returnAddress, void *frame);
// After the unwinder's search found no handler: reports the exception unless already reported.
void OnUncaughtRaise(void *unwindHeader, void *frame);

void InstallTerminateHandler();
void RemoveTerminateHandler();

} // namespace crashtrap
