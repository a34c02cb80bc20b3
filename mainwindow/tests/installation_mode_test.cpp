#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "mainwindow/installation_mode.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"
#include "update/install_journal.h"

#include "mainwindow/tests/test_files.h"
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// An undo that could not put a replaced file back leaves it set aside with its journal; a second
// upgrade before the next start must neither clear nor refill what that journal names.
TEST_F(CopyUpgradeFilesTest, AReplacedFileAwaitingItsUndoSurvivesTheNextUpgrade)
{
    putFile(source + "bin.txt", "README\r\nnew.txt\r\n");
    putFile(source + "README", "new text");
    putFile(source + "new.txt", "new file");
    putFile(target + "README", "old text");
    const std::string backup = target + "temp/upgrade.backup/README";
    // Before the third change (placing new.txt): new.txt's staged copy goes, so that move fails,
    // and a folder takes README's place, so that the old README cannot go back.
    ferlio::SetInstallStepHookForTesting([this](int step) {
        if (step == 3) {
            fs::remove(target + "temp/upgrade.stage/new.txt");
            fs::remove(target + "README");
            putFile(target + "README/in the way", "");
        }
    });
    EXPECT_FALSE(ferlio::CopyUpgradeFiles(source, target, "bin"));
    ferlio::SetInstallStepHookForTesting({});
    ASSERT_EQ(fileText(backup), "old text");

    EXPECT_FALSE(ferlio::CopyUpgradeFiles(source, target, "bin"));
    EXPECT_EQ(fileText(backup), "old text");
    EXPECT_TRUE(ferlio::RunUpgrade({"-5", target}));
    EXPECT_EQ(fileText(backup), "old text");
    EXPECT_FALSE(fs::exists(target + "temp/upgrade.stage/new.txt")) << "the stage was refilled";
    EXPECT_FALSE(fs::exists(target + "new.txt"));

    fs::remove_all(target + "README");
    ferlio::FinishInterruptedInstalls(target + "temp/");
    EXPECT_EQ(fileText(target + "README"), "old text");
}

// The upgrade's copy is one install a kill cannot split, and the versions are recorded only when it
// is whole: killed before any of its steps, the next start leaves the old program with its old
// versions or the new one with the new versions, never a mix.
TEST_F(CopyUpgradeFilesTest, AKillDuringTheUpgradeLeavesTheOldOrTheNewProgramAfterTheNextStart)
{
    const auto oldState = [this] {
        fs::remove_all(target);
        putFile(target + "Ferlio", "#!/bin/sh\nexit 0\n", 0755);
        putFile(target + "Language/eng.ini", "old language");
        putFile(target + "User.ini", "[Update]\r\ndll=2\r\nbin=2\r\n");
    };
    const auto state = [this] {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::recursive_directory_iterator(target))
            if (entry.path().string().find("/temp") == std::string::npos &&
                entry.path().filename() != "User.ini")
                files[entry.path().string()] = entry.is_directory() ? "/" : fileText(entry.path().string());
        const platform::IniFile userIni(target + "User.ini");
        files["versions"] = userIni.readString("Update", "dll") + " " + userIni.readString("Update", "bin");
        return files;
    };
    const auto leftovers = [this] {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(target + "temp"))
            names.push_back(entry.path().filename().string());
        return names;
    };
    putFile(source + "dll.txt", "Language\\\r\nLanguage\\eng.ini\r\nLanguage\\Deep\\\r\n");
    putFile(source + "bin.txt", "Ferlio\r\n");
    putFile(source + "Language/eng.ini", "new language");
    putFile(source + "Ferlio", "#!/bin/sh\n# new\nexit 0\n", 0755);
    putFile(source + "Update.ini", "[Update]\r\ndll=3\r\nbin=4\r\n");

    oldState();
    const auto before = state();
    int steps = 0;
    ferlio::SetInstallStepHookForTesting([&steps](int step) { steps = std::max(steps, step); });
    EXPECT_TRUE(ferlio::RunUpgrade({"-5", target}));
    ferlio::SetInstallStepHookForTesting({});
    const auto after = state();
    ASSERT_EQ(after.at("versions"), "3 4");
    ASSERT_EQ(after.at(target + "Language/eng.ini"), "new language");
    ASSERT_TRUE(fs::is_directory(target + "Language/Deep"));
    ASSERT_GE(steps, 6);
    for (int killAt = 1; killAt <= steps; ++killAt) {
        for (const bool stagedFileLost : {false, true}) {
            SCOPED_TRACE("killed before step " + std::to_string(killAt) +
                         (stagedFileLost ? ", a staged file lost" : ""));
            oldState();
            const pid_t child = fork();
            if (child == 0) {
                ferlio::SetInstallStepHookForTesting([killAt](int step) {
                    if (step == killAt)
                        raise(SIGKILL);
                });
                ferlio::RunUpgrade({"-5", target});
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            bool lost = false;
            if (stagedFileLost)
                for (const auto &entry : fs::recursive_directory_iterator(target + "temp/upgrade.stage"))
                    if (!lost && entry.is_regular_file())
                        lost = fs::remove(entry.path());
            ferlio::FinishInterruptedInstalls(target + "temp/");
            EXPECT_EQ(state(), lost ? before : after);
            EXPECT_EQ(leftovers(), std::vector<std::string> {});
        }
    }
}

} // namespace
