// Loaded by the capture testee's "loader-held" case: its constructor runs while the dynamic loader
// holds its lock, says so on the descriptor the testee names, and never returns, so the loader lock
// stays taken for as long as the process lives.
#include <cstdlib>
#include <unistd.h>

__attribute__((constructor)) static void holdTheLoader()
{
    if (const char *fd = std::getenv("CRASHTRAP_LOADER_HOLD_FD")) {
        const char held = 1;
        if (write(std::atoi(fd), &held, 1) != 1)
            return;
        for (;;)
            pause();
    }
}
