#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "mainwindow/installation_mode.h"
#include "platform/fs/files.h"

#include "mainwindow/tests/test_files.h"
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace ferlio::testing;
namespace fs = std::filesystem;

class CopyUpgradeFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(source);
        fs::create_directories(target);
        ferlio::SetAppPathForTesting(source);
        ferlio::ResetLogForTesting();
    }
    void TearDown() override { ferlio::ResetLogForTesting(); }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::string source = root + "temp/bin/";
    std::string target = root + "install folder/";
};

TEST_F(CopyUpgradeFilesTest, MissingOrBlankListCountsAsDone)
{
    EXPECT_TRUE(ferlio::CopyUpgradeFiles(source, target, "dll"));
    putFile(source + "dll.txt", "\r\n\r\n\n");
    EXPECT_TRUE(ferlio::CopyUpgradeFiles(source, target, "dll"));
}

TEST_F(CopyUpgradeFilesTest, FoldersAreCreatedAndFilesReplacedKeepingTheirModes)
{
    putFile(source + "bin.txt", "Plugins\\Deep\\\r\nPlugins\\Deep\\a.so\r\ntool.sh\nREADME\r\n");
    putFile(source + "Plugins/Deep/a.so", "new library", 0640);
    putFile(source + "tool.sh", "#!/bin/sh\n", 0755);
    putFile(source + "README", "read me", 0444);
    putFile(target + "README", "old text", 0644);
    EXPECT_TRUE(ferlio::CopyUpgradeFiles(source, target, "bin"));
    EXPECT_EQ(fileText(target + "Plugins/Deep/a.so"), "new library");
    EXPECT_EQ(modeOf(target + "Plugins/Deep/a.so"), 0640u);
    EXPECT_EQ(modeOf(target + "tool.sh"), 0755u);
    EXPECT_EQ(fileText(target + "README"), "read me");
    EXPECT_EQ(modeOf(target + "README"), 0444u);
    EXPECT_EQ(fileText(source + "bin.txt"), "Plugins\\Deep\\\r\nPlugins\\Deep\\a.so\r\ntool.sh\nREADME\r\n")
        << "the list itself is not rewritten";
    for (const auto &entry : fs::recursive_directory_iterator(target))
        EXPECT_EQ(entry.path().filename().string().find(".upgrade-"), std::string::npos) << entry.path();
}

TEST_F(CopyUpgradeFilesTest, FailingAndRefusedLinesFailTheListButTheRestIsStillDone)
{
    struct Case {
        const char *name;
        std::string line;
    } cases[] = {
        {"climbs out", "..\\outside.txt"},   {"climbs out inside", "sub/../../outside.txt"},
        {"absolute", "/etc/outside.txt"},    {"drive letter", "C:\\outside.txt"},
        {"missing source", "not-there.txt"}, {"target is a folder", "busy"},
    };
    putFile(root + "temp/outside.txt", "must not travel");
    putFile(source + "ok.txt", "fine");
    putFile(source + "busy", "file");
    fs::create_directories(target + "busy/inner");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        putFile(source + "dll.txt", c.line + "\r\nok.txt\r\n");
        fs::remove(target + "ok.txt");
        EXPECT_FALSE(ferlio::CopyUpgradeFiles(source, target, "dll"));
        EXPECT_EQ(fileText(target + "ok.txt"), "fine");
        EXPECT_FALSE(fs::exists(root + "outside.txt"));
        EXPECT_FALSE(fs::exists("/etc/outside.txt"));
    }
    EXPECT_NE(fileText(ferlio::ErrorLogFileName()).find("UpgradeFiles: refused line \"..\\outside.txt\""),
              std::string::npos);
}

TEST_F(CopyUpgradeFilesTest, RunUpgradeRefusesBadParametersWithoutCopying)
{
    putFile(source + "dll.txt", "ok.txt\r\n");
    putFile(source + "ok.txt", "fine");
    struct Case {
        std::vector<std::string> args;
        bool result;
    } cases[] = {
        {{}, false},
        {{"1234"}, false},
        {{"0", target}, true},
        {{"abc", target}, true},
        {{"12x", target}, true},
        {{"99999999999", target}, true},
        {{"1234", root + "no such folder/"}, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ferlio::RunUpgrade(c.args), c.result) << c.args.size();
        EXPECT_FALSE(fs::exists(target + "ok.txt"));
    }
    // A negative number names no process, so the old instance counts as ended and the files are
    // copied (the installed program is missing here, so nothing starts).
    EXPECT_TRUE(ferlio::RunUpgrade({"-5", target}));
    EXPECT_EQ(fileText(target + "ok.txt"), "fine");
}

} // namespace
