// Preloaded into a program by tests: once the program's Qt application exists and (for a GUI
// program) has its display, a thread of its own writes through a null pointer. The crash reporter
// installed in the program must report it.

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

extern "C" __attribute__((visibility("default"), noinline)) void CrashInjectNullWrite()
{
    *static_cast<volatile int *>(nullptr) = 1;
}

namespace {

// A static of the program's Qt that is set while name exists; null while it does not (or when the
// program does not hold that symbol).
void *setStatic(const char *name)
{
    void **variable = static_cast<void **>(dlsym(RTLD_DEFAULT, name));
    return variable ? *variable : nullptr;
}

void *waitAndFault(void *)
{
    // QCoreApplication::self is set early in the application's constructor; the platform integration
    // (the display's connection) only near its end. A fault in between would find the main thread
    // still opening the display, where ending the display makes Qt abort.
    const bool gui = dlsym(RTLD_DEFAULT, "_ZN22QGuiApplicationPrivate20platform_integrationE") != nullptr;
    const timespec step {0, 10000000};
    while (!setStatic("_ZN16QCoreApplication4selfE") ||
           (gui && !setStatic("_ZN22QGuiApplicationPrivate20platform_integrationE")))
        nanosleep(&step, nullptr);
    CrashInjectNullWrite();
    return nullptr;
}

// The crash helper the failed program starts (the same executable, the environment inherited) must
// not fail too.
bool isCrashHelper()
{
    char line[4096] = {};
    FILE *file = std::fopen("/proc/self/cmdline", "rb");
    if (!file)
        return false;
    const std::size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    for (std::size_t at = 0; at < n; at += std::strlen(line + at) + 1)
        if (std::strncmp(line + at, "--crashtrap-helper=", 19) == 0)
            return true;
    return false;
}

__attribute__((constructor)) void startInjector()
{
    if (isCrashHelper())
        return;
    pthread_t thread;
    pthread_create(&thread, nullptr, waitAndFault, nullptr);
    pthread_detach(thread);
}

} // namespace
