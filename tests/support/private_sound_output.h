#pragma once

// A null output of the test's own on the test run's sound server, made the default output of this
// process's playback streams (PULSE_SINK) while it lives, so that tests running side by side never
// hear each other. Its monitor source carries what this process plays.

#include "tests/support/scoped_env.h"

#include <optional>
#include <string>

namespace ferlio::testing {

class PrivateSoundOutput {
public:
    PrivateSoundOutput();
    ~PrivateSoundOutput();
    PrivateSoundOutput(const PrivateSoundOutput &) = delete;
    PrivateSoundOutput &operator=(const PrivateSoundOutput &) = delete;

    bool made() const { return module_ >= 0; }
    const std::string &name() const { return name_; }
    std::string monitor() const { return name_ + ".monitor"; }

private:
    std::string name_;
    int module_ = -1;
    std::optional<ScopedEnv> env_;
};

} // namespace ferlio::testing
