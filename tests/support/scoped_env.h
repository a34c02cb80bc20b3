#pragma once

// Sets an environment variable for the life of the object and restores the old value (or its
// absence) afterwards. Tests only; not thread-safe.

#include <cstdlib>
#include <optional>
#include <string>

namespace ferlio::testing {

class ScopedEnv {
public:
    // value nullptr unsets the variable.
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const char *name, const std::string &value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace ferlio::testing
