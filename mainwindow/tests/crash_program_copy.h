#pragma once

// A copy of the built program in root/app/ with the crash-report options of its block changed (as
// "Key=value" words for the build's ctdatagen), its own home, runtime and config folders, and a
// library preloaded that makes it fail.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ferlio::testing {

inline void startProgramCopy(QProcess &ferlio, const QTemporaryDir &root, const char *preload,
                             const std::string &options, QProcessEnvironment env)
{
    namespace fs = std::filesystem;
    const std::string built = FERLIO_BINARY_DIR "/app/";
    const std::string app = root.path().toStdString() + "/app/";
    fs::create_directories(app);
    fs::copy_file(built + "Ferlio", app + "Ferlio", fs::copy_options::overwrite_existing);
    // A Debug build keeps the map beside the program; others carry the compact data inside it.
    if (fs::exists(built + "Ferlio.map"))
        fs::copy_file(built + "Ferlio.map", app + "Ferlio.map", fs::copy_options::overwrite_existing);
    fs::copy(built + "Skins", app + "Skins",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string block = root.path().toStdString() + "/block";
    ASSERT_EQ(0, std::system((FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                                "/mainwindow/crash_report_options.txt " +
                              block + " " + options + " && objcopy --update-section ctdata=" + block + " " +
                              app + "Ferlio")
                                 .c_str()));
    // As a copy made long after the build: a report names the build's time, not the file's.
    fs::last_write_time(app + "Ferlio", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
    for (const char *folder : {"home", "runtime", "config"})
        fs::create_directories(root.path().toStdString() + "/" + folder);
    fs::permissions(root.path().toStdString() + "/runtime", fs::perms::owner_all);
    env.insert("HOME", root.path() + "/home");
    env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
    env.insert("XDG_CONFIG_HOME", root.path() + "/config");
    env.insert("LD_PRELOAD", preload);
    ferlio.setProcessEnvironment(env);
    ferlio.start(QString::fromStdString(app + "Ferlio"), {});
}

} // namespace ferlio::testing
