#pragma once

// The handler list of one event kind: handlers registered by owners, run from the last registered to the
// first, then the one global handler. Forwarding to another module happens only when that module's
// configuration data version is compatible with this library's (os/forward_export.h).

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace crashtrap {

template <typename... Args> class TEventHandlers {
public:
    using Handler = std::function<void(Args...)>;

    void Register(const void *owner, Handler handler) { handlers_.push_back({owner, std::move(handler)}); }

    void Unregister(const void *owner)
    {
        std::erase_if(handlers_, [owner](const Entry &e) { return e.Owner == owner; });
    }

    void SetGlobal(Handler handler) { global_ = std::move(handler); }
    std::size_t Count() const { return handlers_.size(); }

    // A copy is run, so a handler may register or unregister others without breaking the walk.
    void Local(Args... args) const
    {
        const auto handlers = handlers_;
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
            if (it->Callback)
                it->Callback(args...);
        if (global_)
            global_(args...);
    }

private:
    struct Entry {
        const void *Owner;
        Handler Callback;
    };
    std::vector<Entry> handlers_;
    Handler global_;
};

// Copies a password into a caller's buffer of `size` bytes: at most size - 1 characters and always a
// terminating zero, so a long password is cut and never overruns. Returns the characters copied.
inline std::size_t CopyPasswordOut(std::string_view password, char *buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const std::size_t n = std::min(password.size(), size - 1);
    std::copy_n(password.data(), n, buffer);
    buffer[n] = '\0';
    return n;
}

constexpr std::size_t kPasswordLimit = 255;

} // namespace crashtrap
