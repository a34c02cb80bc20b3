#pragma once

// Small file helpers shared by the tests of installation mode.

#include "platform/fs/files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace ferlio::testing {

inline void putFile(const std::string &path, const std::string &contents, mode_t mode = 0644)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(path, contents));
    chmod(path.c_str(), mode);
}

// The contents, or "<missing>".
inline std::string fileText(const std::string &path)
{
    return platform::readFile(path).value_or("<missing>");
}

inline mode_t modeOf(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace ferlio::testing
