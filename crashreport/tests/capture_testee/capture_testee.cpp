// A small program with the crash reporter installed, for the capture tests: each argument names one
// failure. Function names are what the tests look for in the reports' call stacks; each failing
// line carries a "LINE:" marker the tests look up in this file.

#include "crashreport/capture/crash_trap.h"
#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/freeze_thread.h"
#include "crashreport/capture/raise_capture.h"
#include "crashreport/core/crash_module_options.h"

#include <QCoreApplication>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern "C" void *__libc_malloc(std::size_t);
extern "C" void __libc_free(void *);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);

namespace {

// The allocator lock of the "lock-held" case: every malloc of the process takes it once armed.
std::atomic<bool> allocatorLockArmed {false};
pthread_mutex_t allocatorLock = PTHREAD_MUTEX_INITIALIZER;

struct AllocatorGuard {
    bool Held = allocatorLockArmed.load() && pthread_mutex_lock(&allocatorLock) == 0;
    ~AllocatorGuard()
    {
        if (Held)
            pthread_mutex_unlock(&allocatorLock);
    }
};

} // namespace

extern "C" void *malloc(std::size_t size)
{
    const AllocatorGuard guard;
    return __libc_malloc(size);
}
extern "C" void free(void *block)
{
    const AllocatorGuard guard;
    __libc_free(block);
}
extern "C" void *calloc(std::size_t count, std::size_t size)
{
    const AllocatorGuard guard;
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *block, std::size_t size)
{
    const AllocatorGuard guard;
    return __libc_realloc(block, size);
}

namespace {

volatile int zero = 0;
volatile int *volatile nowhere = nullptr;

__attribute__((noinline)) void ThrowFromSlot()
{
    throw std::runtime_error("thrown in a slot"); // LINE:slot
}

__attribute__((noinline)) void ThrowInThread()
{
    throw std::logic_error("thrown in a thread"); // LINE:thread
}

__attribute__((noinline)) int VectorAtOutOfRange()
{
    std::vector<int> values(3);
    volatile std::size_t index = 10;
    return values.at(index); // LINE:vector
}

__attribute__((noinline)) void NullWriteInMain()
{
    *nowhere = 1; // LINE:nullmain
}

__attribute__((noinline)) void NullWriteInWorker()
{
    *nowhere = 2; // LINE:nullworker
}

__attribute__((noinline)) int DivideByZero()
{
    return 10 / zero; // LINE:divide
}

__attribute__((noinline)) void CallAbort()
{
    std::abort(); // LINE:abort
}

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + frame[0]; // LINE:recurse
}

struct ThrowsWhenDestroyed {
    ~ThrowsWhenDestroyed() noexcept(false)
    {
        throw std::runtime_error("thrown in a destructor"); // LINE:destructor
    }
};

__attribute__((noinline)) void ThrowDuringUnwinding()
{
    ThrowsWhenDestroyed object;
    throw std::logic_error("first");
}

std::atomic<int> atBarrier {0};

__attribute__((noinline)) void FaultTogether(int which)
{
    ++atBarrier;
    while (atBarrier.load() < 2) {
    }
    *nowhere = which; // LINE:together
}

__attribute__((noinline)) void HandledThrow()
{
    try {
        throw std::runtime_error("handled");
    } catch (const std::exception &) {
    }
}

__attribute__((noinline)) void ThrowToTheManager()
{
    throw std::invalid_argument("handed to the manager"); // LINE:manager
}

__attribute__((noinline)) void BlockMainThread()
{
    // Busy, without the event loop, until the watchdog's report is through.
    while (crashtrap::ProcessedCount() == 0) { // LINE:freeze
    }
}

void switchFreezeOn(int seconds)
{
    crashtrap::TCrashModuleOptionsEx *options = crashtrap::CrashTrapOptions();
    options->Set(&crashtrap::TCrashOptionsRecord::FreezeTimeout, seconds);
    options->SetFreezeActivate(true);
}

int *kept[3];

__attribute__((noinline)) void LeakOne()
{
    kept[0] = new int[4]; // LINE:leak1
}

__attribute__((noinline)) void LeakTwo()
{
    kept[1] = new int(2); // LINE:leak2
}

__attribute__((noinline)) void LeakThree()
{
    kept[2] = reinterpret_cast<int *>(new char[100]); // LINE:leak3
}

// Made by static initialisation and kept for the whole process, as a library's registry is.
int *volatile startupTable; // volatile: a block nobody reads would not be made at all
__attribute__((noinline)) bool MakeStartupTable()
{
    startupTable = new int[6]; // LINE:startup
    return true;
}
[[maybe_unused]] const bool startupTableMade = MakeStartupTable();

int runLoop(QCoreApplication &app, void (*work)())
{
    QTimer::singleShot(0, &app, work);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    crashtrap::EnterMain();
    const std::string what = argc > 1 ? argv[1] : "";
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    if (what == "slot") {
        QCoreApplication app(argc, argv);
        return runLoop(app, ThrowFromSlot);
    }
    if (what == "thread") {
        std::thread([] { ThrowInThread(); }).join();
        return 0;
    }
    if (what == "vector")
        return VectorAtOutOfRange(); // LINE:vectorcall
    if (what == "null-main")
        NullWriteInMain();
    if (what == "null-worker")
        std::thread(NullWriteInWorker).join(); // LINE:spawnworker
    if (what == "divide")
        return DivideByZero();
    if (what == "abort")
        CallAbort();
    if (what == "overflow")
        return Recurse(0);
    if (what == "destructor") {
        try {
            ThrowDuringUnwinding();
        } catch (const std::exception &) {
        }
        return 0;
    }
    if (what == "together") {
        std::thread first(FaultTogether, 1);
        std::thread second(FaultTogether, 2);
        first.join();
        second.join();
    }
    if (what == "handled") {
        for (int i = 0; i < 10; ++i)
            HandledThrow();
        std::thread(HandledThrow).join();
        std::puts("handled");
        return 0;
    }
    if (what == "manager") {
        try {
            ThrowToTheManager();
        } catch (const std::exception &) {
            crashtrap::ExceptionManager();
        }
        std::puts("continued");
        return 0;
    }
    if (what == "lock-held") {
        // Another thread holds the allocator lock when the fault comes, and lets it go only once
        // processing has begun: a handler that allocated would wait for ever.
        std::atomic<bool> holding {false};
        std::thread holder([&] {
            pthread_mutex_lock(&allocatorLock);
            allocatorLockArmed = true;
            holding = true;
            while (crashtrap::ReceivedCount() == 0) {
            }
            pthread_mutex_unlock(&allocatorLock);
        });
        while (!holding.load()) {
        }
        NullWriteInMain();
    }
    if (what == "loader-held") {
        // Another thread is inside dlopen, the loader's lock taken, when the fault comes.
        int held[2];
        if (pipe(held) != 0)
            return 3;
        setenv("CRASHTRAP_LOADER_HOLD_FD", std::to_string(held[1]).c_str(), 1);
        std::thread([] { dlopen(CRASHTRAP_LOADER_HOLD, RTLD_NOW); }).detach();
        char byte = 0;
        if (read(held[0], &byte, 1) != 1)
            return 3;
        NullWriteInMain();
    }
    if (what == "freeze" || what == "busy") {
        QCoreApplication app(argc, argv);
        // A short time-out for the freeze; a longer one for the work, whose loop answers every 10 ms.
        switchFreezeOn(what == "freeze" ? 1 : 2);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &app, [&] {
            if (!crashtrap::FreezeThreadWatching())
                return; // the watchdog has not heard the loop yet
            watch.stop();
            if (what == "freeze") {
                BlockMainThread();
            } else {
                // Long work that keeps the loop answering.
                for (int i = 0; i < 400; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    QCoreApplication::processEvents();
                }
            }
            std::printf("reports %d\n", crashtrap::ProcessedCount());
            app.quit();
        });
        watch.start(10);
        return app.exec();
    }
    if (what == "leaks") {
        LeakOne();
        LeakTwo();
        LeakThree();
        return 0;
    }
    if (what == "clean") {
        LeakOne();
        LeakTwo();
        delete[] kept[0];
        delete kept[1];
        std::vector<std::string> texts(50, std::string(80, 'y'));
        return 0;
    }
    std::fprintf(stderr, "unknown case %s\n", what.c_str());
    return 2;
}
