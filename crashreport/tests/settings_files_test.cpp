#include "crashreport/core/settings_files.h"
#include "crashreport/core/system_services.h"
#include "crashreport/tests/core_test_files.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

using test::readFile;
using test::writeFile;

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        const char *old = std::getenv("XDG_CONFIG_HOME");
        oldConfig_ = old ? old : "";
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (hadConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    QTemporaryDir dir_;
    std::string root_, oldConfig_;
    bool hadConfig_ = false;
};

TEST_F(SettingsFilesTest, FallbackFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(UserFallbackFolder(), root_ + "config/CrashTrap/");
}

TEST_F(SettingsFilesTest, WritableNameStaysWhereItIs)
{
    std::string name = root_ + "log.elf";
    EXPECT_TRUE(MakeWritableLocation(name, true, false));
    EXPECT_EQ(name, root_ + "log.elf");
    EXPECT_FALSE(test::runCommand("test -e " + name) == 0); // the probe leaves nothing behind
}

TEST_F(SettingsFilesTest, UnwritablePlaceMovesToTheFallbackFolder)
{
    // Root may write anywhere, so the unwritable place is below a regular file.
    writeFile(root_ + "plain", "x");
    std::string name = root_ + "plain/sub/Ferlio.elf";
    EXPECT_TRUE(MakeWritableLocation(name, true, false));
    EXPECT_EQ(name, root_ + "config/CrashTrap/" + ExecutableBaseName() + "/Ferlio.elf");
    std::string readOnly = root_ + "plain/missing.ini";
    EXPECT_FALSE(MakeWritableLocation(readOnly, false, true)); // nothing to read anywhere
    EXPECT_EQ(readOnly, root_ + "plain/missing.ini");
}

TEST_F(SettingsFilesTest, ForceFoldersExpandsVariablesAndMakesParents)
{
    ::setenv("CT_ROOT", root_.c_str(), 1);
    EXPECT_TRUE(ForceFolders("%CT_ROOT%a/b/c/"));
    EXPECT_TRUE(DirectoryExists(root_ + "a/b/c"));
    EXPECT_TRUE(ForceFolders(root_ + "a/b/c"));
    writeFile(root_ + "file", "");
    EXPECT_FALSE(ForceFolders(root_ + "file/d"));
    EXPECT_EQ(IncludeTrailingSlash(""), "/");
    EXPECT_EQ(ExcludeTrailingSlash("/x/y/"), "/x/y");
    ::unsetenv("CT_ROOT");
}

TEST_F(SettingsFilesTest, IniValuesRoundTripAndKeepTheRest)
{
    const std::string ini = root_ + "CrashTrap.ini";
    writeFile(ini, "; geometry\r\n[Coordinates]\r\nLeft = 10\r\n\r\n[User]\r\nEmail=\"a@b.c\"\r\n");
    EXPECT_EQ(ReadIniString(ini, "coordinates", "LEFT", "0"), "10");
    EXPECT_EQ(ReadIniString(ini, "User", "Email", ""), "a@b.c");
    EXPECT_EQ(ReadIniString(ini, "User", "Missing", "def"), "def");
    EXPECT_TRUE(WriteIniString(ini, "Coordinates", "Top", "20"));
    EXPECT_TRUE(WriteIniString(ini, "coordinates", "left", "11"));
    EXPECT_TRUE(WriteIniString(ini, "New", "Key", "v"));
    EXPECT_EQ(readFile(ini),
              "; geometry\r\n[Coordinates]\r\nleft=11\r\nTop=20\r\n\r\n[User]\r\nEmail=\"a@b.c\"\r\n"
              "\r\n[New]\r\nKey=v\r\n");
}

TEST_F(SettingsFilesTest, BareIniNameLivesInTheFallbackFolder)
{
    EXPECT_TRUE(WriteIniString("CrashTrap.ini", "User", "Email", "me@example.org"));
    EXPECT_EQ(ReadIniString("CrashTrap.ini", "User", "Email", ""), "me@example.org");
    EXPECT_EQ(readFile(root_ + "config/CrashTrap/CrashTrap.ini"), "[User]\r\nEmail=me@example.org\r\n");
}

TEST_F(SettingsFilesTest, SystemServices)
{
    EXPECT_EQ(FileDate(root_ + "missing"), 0.0);
    writeFile(root_ + "f", "");
    EXPECT_GT(FileDate(root_ + "f"), 45000.0); // after 2023
    EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE", "\\SOFTWARE", "x"), "");
    EXPECT_EQ(ExpandShortPath("/a/b~1"), "/a/b~1");
    EXPECT_LE(HostComputerName().size(), 15u);
    EXPECT_EQ(HostComputerName().find('.'), std::string::npos);
    EXPECT_LE(std::abs(TimeZoneOffsetHours()), 14);
}

} // namespace
} // namespace crashtrap
