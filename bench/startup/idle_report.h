#pragma once

// The line both start-up programs print at their first idle moment: "idle", then the main thread's
// CPU time up to it in microseconds and the page faults it took. Against the wall time from the
// spawn, they tell the main thread's own work from its waiting.

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

inline void ReportIdle()
{
    timespec cpu {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    std::printf("idle %lld %ld\n", static_cast<long long>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000,
                usage.ru_minflt + usage.ru_majflt);
    std::fflush(stdout);
}
