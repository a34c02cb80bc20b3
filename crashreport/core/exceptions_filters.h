#pragma once

// TCrashExceptionsFilters: the exception filters of one options object, in match order. In the options
// record each filter is a kind byte (1 = active), the exception class name, the message (texts), and
// four bytes: handler (0 none, 1 the runtime's standard handler, 2 the crash reporter), dialog choice
// (0 none, 1 the options' dialog type, 2 to 4 dialog types 1 to 3), exception type (0 all, 1 handled,
// 2 unhandled) and action (0 none, 1 terminate, 2 restart).
// Every change calls the owner's notification. One object belongs to its options object's thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

struct TCrashExceptionFilter {
    std::uint8_t Kind = 1;
    std::string ExceptionClass;
    std::string Message;
    std::uint8_t Handler = 2;
    std::uint8_t DialogChoice = 0;
    std::uint8_t ExceptionType = 0;
    std::uint8_t Action = 0;

    bool operator==(const TCrashExceptionFilter &) const = default;
};

class TCrashExceptionsFilters {
public:
    explicit TCrashExceptionsFilters(std::function<void()> changed = {}) : changed_(std::move(changed)) {}

    int Count() const { return static_cast<int>(items_.size()); }
    const TCrashExceptionFilter &operator[](int index) const
    {
        return items_.at(static_cast<std::size_t>(index));
    }
    const std::vector<TCrashExceptionFilter> &Items() const { return items_; }

    void Add(TCrashExceptionFilter filter);
    void Delete(int index); // an index out of range changes nothing
    void Clear();
    void Assign(const TCrashExceptionsFilters &other);

private:
    void changed();
    std::vector<TCrashExceptionFilter> items_;
    std::function<void()> changed_;
};

} // namespace crashtrap
