// The order of installation: the leak catcher before everything else of the program, the reporter
// right after it, both before every static object of the program (their constructors run at the
// default priority); at exit the reporter leaves after every static object is gone, and the leak
// catcher last of all.

#include "crashreport/capture/crash_trap.h"
#include "crashreport/core/safe_execute.h"
#include "crashreport/leaks/leak_catcher.h"

namespace {

__attribute__((constructor(101))) void leaksInit()
{
    crashtrap::SafeExecute(crashtrap::InitLeakCatcher, "ELeaks.Init");
}

__attribute__((constructor(110))) void crashTrapInit()
{
    crashtrap::SafeExecute(crashtrap::InitExceptionLog, "CrashTrap.Init");
}

__attribute__((destructor(110))) void crashTrapDone()
{
    crashtrap::SafeExecute(crashtrap::DoneExceptionLog, "CrashTrap.Done");
}

__attribute__((destructor(101))) void leaksDone()
{
    crashtrap::SafeExecute(crashtrap::DoneLeakCatcher, "ELeaks.Done");
}

} // namespace
