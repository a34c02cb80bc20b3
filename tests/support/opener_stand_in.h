#pragma once

// A stand-in for the desktop's xdg-open, first on PATH for the life of the object: every start
// appends its arguments, as one line, to a file that the test reads. Tests only; not thread-safe.

#include "tests/support/scoped_env.h"

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace ferlio::test {

class OpenerStandIn {
public:
    OpenerStandIn();

    // One line per start so far, oldest first.
    std::vector<std::string> opened() const;
    // Runs the event loop until a start with exactly these arguments was recorded.
    bool waitUntilOpened(const std::string &arguments) const;

private:
    QTemporaryDir dir_;
    std::string record_;
    std::unique_ptr<testing::ScopedEnv> path_;
};

} // namespace ferlio::test
