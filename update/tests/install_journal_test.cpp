// A package install is one step a kill cannot split: the process is killed before every change of
// the install in turn, and the next start leaves the data folder wholly new with its version
// recorded, or, when a staged file went missing meanwhile, wholly old with the old version.

#include "update/install_journal.h"

#include "platform/ini/ini_file.h"
#include "update/download/tests/download_test_support.h"
#include "update/tests/zip_fixture.h"
#include "update/unzip_package.h"

#include <csignal>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ferlio;
using ferlio::test::BuildZip;
namespace fs = std::filesystem;

class InstallJournalTest : public ferlio::test::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        write(zipFile(), BuildZip({{"Data/eng/", ""},
                                   {"Data/eng/data.dat", "new channels"},
                                   {"Data/eng/treesys.dat", "1/-1/1/By Genre=treegenre.dat\r\n"},
                                   {"Data/eng/treegenre.dat", "1/-1/1/By Genre\r\n\t0/-1/7/New\r\n"},
                                   {"Data/eng/news/", ""},
                                   {"Data/eng/news/today.txt", "news"}}));
    }

    std::string zipFile() const { return path("temp/data_eng.zip"); }

    void oldState()
    {
        fs::remove_all(path("Data"));
        fs::remove_all(path("temp/data_eng.zip.unpack"));
        fs::remove_all(path("temp/data_eng.zip.backup"));
        write(path("Data/eng/data.dat"), "old channels");
        write(path("Data/eng/treesys.dat"), "1/-1/1/By Genre=treegenre.dat\r\n");
        write(path("Data/eng/treegenre.dat"), "1/-1/1/By Genre\r\n\t0/-1/5/Old\r\n");
        write(path("Data/eng/datauser.dat"), "the user's channels");
        write(path("User.ini"), "[Update]\r\ndata_eng=1\r\n");
    }

    bool install() const
    {
        return UnZipFile(zipFile(), root() + "/", TPackageKind::ChannelData, "eng",
                         {{path("User.ini"), "data_eng", "2"}});
    }

    // Every file of the data folder with its contents, and the recorded version.
    std::map<std::string, std::string> state() const
    {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::recursive_directory_iterator(path("Data")))
            files[fs::relative(entry.path(), root()).string()] =
                entry.is_directory() ? "/" : read(entry.path());
        files["[Update] data_eng"] = platform::IniFile(path("User.ini")).readString("Update", "data_eng");
        return files;
    }

    // What the temp folder holds besides the package itself.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path("temp")))
            if (entry.path() != zipFile())
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Installs in a child process that is killed before step killAt; true when it was killed.
    bool installKilledAt(int killAt) const
    {
        const pid_t child = fork();
        if (child == 0) {
            SetInstallStepHookForTesting([killAt](int step) {
                if (step == killAt)
                    raise(SIGKILL);
            });
            _exit(install() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

TEST_F(InstallJournalTest, AKillAtAnyStepLeavesTheFolderWhollyOldOrWhollyNewAfterTheNextStart)
{
    oldState();
    const auto before = state();
    int steps = 0;
    SetInstallStepHookForTesting([&steps](int step) { steps = std::max(steps, step); });
    ASSERT_TRUE(install());
    SetInstallStepHookForTesting({});
    const auto after = state();
    ASSERT_EQ(after.at("[Update] data_eng"), "2");
    ASSERT_EQ(after.at("Data/eng/data.dat"), "new channels");
    ASSERT_EQ(after.at("Data/eng/datauser.dat"), "the user's channels");
    // Two renames per replaced file, one per new file, the version, the journal's removal.
    ASSERT_GE(steps, 8);
    for (int killAt = 1; killAt <= steps; ++killAt) {
        for (const bool stagedFileLost : {false, true}) {
            SCOPED_TRACE("killed before step " + std::to_string(killAt) +
                         (stagedFileLost ? ", a staged file lost" : ""));
            oldState();
            ASSERT_TRUE(installKilledAt(killAt));
            bool lost = false;
            if (stagedFileLost) {
                for (const auto &entry : fs::recursive_directory_iterator(path("temp/data_eng.zip.unpack")))
                    if (!lost && entry.is_regular_file())
                        lost = fs::remove(entry.path());
            }
            FinishInterruptedInstalls(path("temp/"));
            EXPECT_EQ(state(), lost ? before : after);
            EXPECT_EQ(leftovers(), std::vector<std::string> {});
        }
    }
}

TEST_F(InstallJournalTest, AFailedMovePutsEverythingBackAndRecordsNoVersion)
{
    oldState();
    const auto before = state();
    // A file stands where the package's new folder was made: its file cannot be placed.
    SetInstallStepHookForTesting([this](int step) {
        if (step == 1) {
            fs::remove_all(path("Data/eng/news"));
            write(path("Data/eng/news"), "in the way");
        }
    });
    const bool installed = install();
    SetInstallStepHookForTesting({});
    EXPECT_FALSE(installed);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(leftovers(), std::vector<std::string> {});
    EXPECT_NE(errorLog().find("the install is undone"), std::string::npos);
}

// A replaced file that cannot be put back stays set aside, named by its journal: nothing installs
// over it meanwhile, and a start puts it back once it can.
TEST_F(InstallJournalTest, AReplacedFileThatCannotBePutBackStaysWithItsJournalForTheNextStart)
{
    oldState();
    const auto before = state();
    const std::string target = path("Data/eng/data.dat");
    const std::string backup = path("temp/data_eng.zip.backup/Data/eng/data.dat");
    write(path("temp/stage/data.dat"), "new channels");
    const std::string journal = path("temp/data_eng.zip.backup.journal");
    TInstallPlan plan;
    plan.backupFolder = path("temp/data_eng.zip.backup");
    plan.moves = {{path("temp/stage/data.dat"), target, backup},
                  {path("temp/stage/lost.dat"), path("Data/eng/lost.dat"), ""}};
    plan.versions = {{path("User.ini"), "data_eng", "2"}};
    plan.leftovers = {path("temp/stage")};
    // Before the second move, which fails for want of its staged file: a folder that is not empty
    // takes the place of the file just placed, so that the old one cannot go back.
    SetInstallStepHookForTesting([&](int step) {
        if (step == 3) {
            fs::remove(target);
            write(target + "/in the way", "");
        }
    });
    const bool installed = RunInstallPlan(plan);
    SetInstallStepHookForTesting({});
    EXPECT_FALSE(installed);
    EXPECT_EQ(read(backup), "old channels");
    EXPECT_TRUE(exists(journal));
    EXPECT_NE(errorLog().find("could not be put back"), std::string::npos);

    EXPECT_FALSE(install());
    EXPECT_FALSE(RunInstallPlan(plan));
    EXPECT_EQ(read(backup), "old channels");

    fs::remove_all(target);
    FinishInterruptedInstalls(path("temp/"));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(leftovers(), std::vector<std::string> {});
}

// The install empties its backup folder first: a file an earlier install left there must not pass
// for the replaced one, which the undo below has to put back.
TEST_F(InstallJournalTest, AnUndoPutsBackTheReplacedFileNotAStaleOneFromTheBackupFolder)
{
    oldState();
    const auto before = state();
    const std::string backup = path("temp/data_eng.zip.backup/Data/eng/data.dat");
    write(backup, "left by an earlier install");
    write(path("temp/stage/data.dat"), "new channels");
    TInstallPlan plan;
    plan.backupFolder = path("temp/data_eng.zip.backup");
    plan.moves = {{path("temp/stage/data.dat"), path("Data/eng/data.dat"), backup},
                  {path("temp/stage/lost.dat"), path("Data/eng/lost.dat"), ""}};
    plan.leftovers = {path("temp/stage")};
    EXPECT_FALSE(RunInstallPlan(plan));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(leftovers(), std::vector<std::string> {});
}

// A plan its journal could not carry, or one that sets a replaced file aside where the install does
// not empty first, is refused before anything changes.
TEST_F(InstallJournalTest, APlanTheInstallCannotKeepTrackOfIsRefusedBeforeAnythingChanges)
{
    const struct {
        const char *name;
        std::function<void(TInstallPlan &)> spoil;
        const char *logged;
    } cases[] = {
        {"no backup folder", [](TInstallPlan &plan) { plan.backupFolder.clear(); }, "names no backup folder"},
        {"a TAB in a target",
         [this](TInstallPlan &plan) { plan.moves[0].target = path("Data/eng/a\tb.dat"); },
         "line break or a TAB"},
        {"a backup beside the backup folder",
         [this](TInstallPlan &plan) { plan.moves[0].backup = path("temp/data_eng.zip.backup2/data.dat"); },
         "lies outside the backup folder"},
        {"a backup climbing out of it",
         [this](TInstallPlan &plan) { plan.moves[0].backup = path("temp/data_eng.zip.backup/../data.dat"); },
         "lies outside the backup folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        oldState();
        ResetLogForTesting();
        const auto before = state();
        write(path("temp/stage/data.dat"), "new channels");
        TInstallPlan plan;
        plan.backupFolder = path("temp/data_eng.zip.backup");
        plan.moves = {{path("temp/stage/data.dat"), path("Data/eng/data.dat"),
                       path("temp/data_eng.zip.backup/Data/eng/data.dat")}};
        plan.leftovers = {path("temp/stage")};
        c.spoil(plan);
        EXPECT_FALSE(RunInstallPlan(plan));
        EXPECT_EQ(state(), before);
        EXPECT_EQ(read(path("temp/stage/data.dat")), "new channels");
        EXPECT_EQ(leftovers(), std::vector<std::string> {"stage"});
        EXPECT_NE(errorLog().find(c.logged), std::string::npos) << errorLog();
    }
}

} // namespace
