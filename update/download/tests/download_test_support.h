/*
 * Gives each test a fresh temporary folder that goes away with the fixture, so files and log text
 * from one test cannot satisfy the checks of another. Fixtures that override SetUp() must call
 * this one first, because it moves the application path and resets the log before anything is
 * downloaded.
 */
#pragma once

// What the downloader tests share: a temporary application folder (so the log lands there) and
// small file helpers.

#include "foundation/app_paths.h"
#include "foundation/log.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace ferlio::test {

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SetAppPathForTesting(root() + "/");
        ResetLogForTesting();
    }

    std::string root() const { return dir_.path().toStdString(); }
    std::string path(const std::string &name) const { return root() + "/" + name; }

    static void write(const std::string &file, const std::string &contents)
    {
        // An ofstream does not create folders, so the parents are made first.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }

    static std::string read(const std::string &file)
    {
        // A file that cannot be opened reads as "", so a missing file shows up as a failed
        // comparison.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static bool exists(const std::string &file) { return std::filesystem::exists(file); }

    static void setWriteTime(const std::string &file, double unixSeconds)
    {
        const auto whole = static_cast<time_t>(unixSeconds);
        // A time of 1700000000.25 becomes 1700000000 s and 250000000 ns; adding 0.5 rounds to the
        // nearest nanosecond where the cast alone would cut off.
        const timespec times[2] = {{whole, 0}, {whole, static_cast<long>((unixSeconds - whole) * 1e9 + 0.5)}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
    }

    static double writeTime(const std::string &file)
    {
        struct stat st {};
        stat(file.c_str(), &st);
        return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    }

    std::string errorLog() const { return read(ErrorLogFileName()); }

private:
    QTemporaryDir dir_;
};

} // namespace ferlio::test
