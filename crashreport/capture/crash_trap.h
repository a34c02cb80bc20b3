#pragma once

// Installation of the crash reporter in the running program ("CrashTrap.Init" and "CrashTrap.Done").
// The reporter becomes active only in an executable that carries its configuration block (CTDATA)
// whose options switch it on, and never in a crash helper process. When active: the main thread is
// listed with its alternate stack, the fault handlers and the terminate handler are installed, the
// exception thread is started, and the freeze watchdog runs while the options ask for it. The hooks
// of install/ pass everything through untouched until then and after "CrashTrap.Done".

#include <cstdint>

namespace crashtrap {

class TCrashModuleOptionsEx;

void InitExceptionLog();
void DoneExceptionLog();

// The first statement of main: the program's initialisation has ended.
void EnterMain();
bool StillInitialising();

// The executable's running options (nullptr when the reporter is not installed).
TCrashModuleOptionsEx *CrashTrapOptions();

// Reads the executable's options from its configuration block; false when it has none.
bool ReadOwnOptions(TCrashModuleOptionsEx &options);

} // namespace crashtrap
