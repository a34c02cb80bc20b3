#include "crashreport/process/crash_trap_events.h"

namespace crashtrap {

TCrashTrapEvents &CrashTrapEvents()
{
    static TCrashTrapEvents events;
    return events;
}

} // namespace crashtrap
