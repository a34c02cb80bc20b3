// Preloaded into a program by tests: once the program's Qt application exists, a thread of its own
// writes through a null pointer. The crash reporter installed in the program must report it.

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

extern "C" __attribute__((visibility("default"), noinline)) void CrashInjectNullWrite()
{
    *static_cast<volatile int *>(nullptr) = 1;
}

namespace {

void *waitAndFault(void *)
{
    // QCoreApplication::self: set while the application object exists.
    void **self = static_cast<void **>(dlsym(RTLD_DEFAULT, "_ZN16QCoreApplication4selfE"));
    const timespec step {0, 10000000};
    while (!self || !*self) {
        nanosleep(&step, nullptr);
        if (!self)
            self = static_cast<void **>(dlsym(RTLD_DEFAULT, "_ZN16QCoreApplication4selfE"));
    }
    CrashInjectNullWrite();
    return nullptr;
}

__attribute__((constructor)) void startInjector()
{
    pthread_t thread;
    pthread_create(&thread, nullptr, waitAndFault, nullptr);
    pthread_detach(thread);
}

} // namespace
