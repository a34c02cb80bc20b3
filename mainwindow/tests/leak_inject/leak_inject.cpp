// Preloaded into the real program by a test: the program's own call of QApplication::exec first
// leaks one object, so that a leak report names it with a stack that runs into the program's code.

#include <dlfcn.h>

struct __attribute__((visibility("default"))) InjectedLeak {
    virtual ~InjectedLeak() = default;
    char Payload[40] = {};
};

namespace {
InjectedLeak *volatile kept; // volatile: a block nobody reads would not be made at all
}

extern "C" __attribute__((visibility("default"), noinline)) void LeakInjectObject()
{
    kept = new InjectedLeak;
}

// QApplication::exec(), which the program calls from its main function.
extern "C" __attribute__((visibility("default"))) int _ZN12QApplication4execEv()
{
    LeakInjectObject();
    static const auto exec = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
    return exec();
}
