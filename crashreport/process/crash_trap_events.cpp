#include "crashreport/process/crash_trap_events.h"
#include "crashreport/core/never_destroyed.h"

namespace crashtrap {

TCrashTrapEvents &CrashTrapEvents()
{
    static NeverDestroyed<TCrashTrapEvents> events;
    return events.get();
}

} // namespace crashtrap
