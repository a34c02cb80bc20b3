#pragma once

// The environment of a real Ferlio that a test starts on the test run's X server: home, runtime
// and config folders of its own under root (the runtime folder made private, as a session's is).

#include <QProcessEnvironment>
#include <filesystem>
#include <string>

namespace ferlio::testing {

inline QProcessEnvironment programEnvironment(const std::string &root)
{
    std::filesystem::create_directories(root + "run");
    std::filesystem::permissions(root + "run", std::filesystem::perms::owner_all);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", QString::fromStdString(root + "home"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "run"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "config"));
    return env;
}

} // namespace ferlio::testing
