#pragma once

// A process-wide object that is built on first use and never destroyed: the reporter's threads and
// its leak report still use it after the program's statics are gone at exit. Its storage is static,
// so the leak catcher never counts it.

#include <new>
#include <utility>

namespace crashtrap {

template <class T> class NeverDestroyed {
public:
    template <class... Args> explicit NeverDestroyed(Args &&...args)
    {
        new (storage_) T(std::forward<Args>(args)...);
    }
    T &get() { return *std::launder(reinterpret_cast<T *>(storage_)); }
    T *operator->() { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace crashtrap
