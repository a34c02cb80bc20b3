// Preloaded into the real program by a test: once its application object exists, a C++ exception is
// thrown from inside an event handler of the main thread. The program must report it and go on.

#include <QCoreApplication>
#include <QTimer>

#include <pthread.h>
#include <stdexcept>
#include <time.h>

extern "C" __attribute__((visibility("default"), noinline)) void ThrowInjectFromHandler()
{
    throw std::runtime_error("Injected by the test");
}

namespace {

void *waitAndPost(void *)
{
    const timespec step {0, 10000000};
    while (!QCoreApplication::instance())
        nanosleep(&step, nullptr);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { ThrowInjectFromHandler(); }, Qt::QueuedConnection);
    return nullptr;
}

__attribute__((constructor)) void startInjector()
{
    pthread_t thread;
    pthread_create(&thread, nullptr, waitAndPost, nullptr);
    pthread_detach(thread);
}

} // namespace
