/*
 * Checks when a downloaded program counts as newer and how StartUpgrade hands over to it. Each
 * test writes a stamped program to the download location and calls StartUpgrade with a host whose
 * callbacks append to steps, so the sequence of question, shutdown, start and terminate can be
 * compared as a list. Nothing is really shut down or ended; the last test alone replaces the start
 * callback, to run the new program and read back its arguments.
 */
#include "foundation/app_paths.h"
#include "mainwindow/upgrade.h"
#include "platform/process/processes.h"
#include "platform/system/version_stamp.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stamped_program.h"

#include "mainwindow/tests/test_files.h"
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace ferlio;
using namespace ferlio::testing;

class UpgradeTest : public ::testing::Test {
protected:
    UpgradeTest() { SetAppPathForTesting(root); }

    // A downloaded program carrying a version stamp; run, it records its arguments.
    void download(const std::string &version, mode_t mode = 0755)
    {
        putFile(DownloadedProgramFile(), ferlio::test::StampedProgram(version), mode);
    }

    // The callbacks hold the fixture's this and read answer and started when they are called, so a
    // test may set answer before or after making the host. They are listed in the order of
    // TUpgradeHost's members.
    TUpgradeHost host()
    {
        return {[this](const std::string &text) { steps.push_back("info " + text); },
                [this](const std::string &text) {
                    steps.push_back("ask " + text);
                    return answer;
                },
                [this] { steps.push_back("shutdown application"); },
                [this](const std::string &program, const std::vector<std::string> &args) {
                    // The root is cut from the front because the temporary folder differs from run
                    // to run. Both at() calls throw if fewer than two arguments are passed.
                    steps.push_back("start " + program.substr(root.size()) + " " + args.at(0) + " " +
                                    args.at(1));
                    return started;
                },
                [this] { steps.push_back("terminate"); }};
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::vector<std::string> steps;
    bool answer = true;
    bool started = true;
    const std::string pid = std::to_string(getpid());
};

TEST_F(UpgradeTest, NewerComparesTheVersionStampsNumerically)
{
    EXPECT_FALSE(IsNewerProgramReady());
    const std::string ours = platform::programVersion();
    const std::size_t lastDot = ours.rfind('.');
    // One more in the last part of our own stamp: a version ending in .9 becomes .10, which is
    // newer as a number but sorts lower as text.
    const std::string nextBuild =
        ours.substr(0, lastDot + 1) + std::to_string(std::stoi(ours.substr(lastDot + 1)) + 1);
    const struct {
        std::string version;
        bool newer;
    } cases[] = {{"99.0.0.0", true}, {ours, false}, {"0.0.0.1", false}, {nextBuild, true}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        download(c.version);
        EXPECT_EQ(IsNewerProgramReady(), c.newer);
    }
}

TEST_F(UpgradeTest, AskedAndAnsweredYesItClosesDownHandsOverAndEnds)
{
    download("99.0.0.0");
    EXPECT_TRUE(StartUpgrade(false, host()));
    // Our process is shut down before the new program starts and ends only after that; the new
    // program is told our pid and the application folder.
    EXPECT_EQ(steps, (std::vector<std::string> {"ask Upgrade to the newer version : 99.0.0.0",
                                                "shutdown application",
                                                "start temp/bin/Ferlio " + pid + " " + root, "terminate"}));
}

TEST_F(UpgradeTest, AnsweredNoNothingHappens)
{
    download("99.0.0.0");
    answer = false;
    EXPECT_FALSE(StartUpgrade(false, host()));
    EXPECT_EQ(steps, std::vector<std::string> {"ask Upgrade to the newer version : 99.0.0.0"});
}

TEST_F(UpgradeTest, AForcedUpgradeTellsInsteadOfAsking)
{
    download("99.1.2.3");
    EXPECT_TRUE(StartUpgrade(true, host()));
    EXPECT_EQ(steps.front(), "info You must upgrade to the new version: 99.1.2.3");
    // The four steps are the box, the shutdown, the start and the terminate: no question is asked.
    EXPECT_EQ(steps.size(), 4u);
}

// A program from a site without a signature (a build that takes unsigned sites) is said to be one
// in the question and in the forced upgrade's box.
TEST_F(UpgradeTest, AProgramFromAnUnsignedSiteIsSaidToBeOne)
{
    const std::string note =
        "\n\nThe update site of this program is not signed: nothing proves where it comes from.";
    const struct {
        const char *name;
        std::string site;
        bool forced;
        std::string first;
    } cases[] = {
        {"unsigned, asked", "[Site]\r\nSigned=0\r\n", false,
         "ask Upgrade to the newer version : 99.0.0.0" + note},
        {"unsigned, forced", "[Site]\r\nSigned=0\r\n", true,
         "info You must upgrade to the new version: 99.0.0.0" + note},
        {"signed", "[Site]\r\nSigned=1\r\n", false, "ask Upgrade to the newer version : 99.0.0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        download("99.0.0.0");
        putFile(root + "temp/bin/Update.ini", c.site);
        // Answering no ends the asked cases after the question. Forced ones go on regardless, so
        // just the first step is compared and the return value is left unused.
        answer = false;
        StartUpgrade(c.forced, host());
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front(), c.first);
    }
}

TEST_F(UpgradeTest, AProgramThatCannotRunIsNeverHandedOver)
{
    const struct {
        const char *name;
        std::function<void()> prepare;
    } cases[] = {
        {"missing", [] {}},
        {"not executable", [this] { download("99.0.0.0", 0644); }},
        {"not newer", [this] { download("0.0.0.1"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a program from the case before would still be there with its old stamp or
        // mode.
        std::filesystem::remove_all(root + "temp");
        steps.clear();
        c.prepare();
        EXPECT_FALSE(StartUpgrade(false, host()));
        EXPECT_EQ(steps, std::vector<std::string> {"info Errors in updating."});
    }
}

TEST_F(UpgradeTest, TheNewProgramGetsThePidAndTheFolderAsTwoArguments)
{
    const std::string out = root + "args.txt";
    // Written aside and renamed, so that the test never reads half a file.
    download("99.0.0.0");
    const ferlio::testing::ScopedEnv record("FERLIO_ARGS_RECORD", out);
    TUpgradeHost real = host();
    // Only the start is real here. Shutdown and terminate stay recorded steps, so the test process
    // lives on to wait for the file, and the started program finds its path in the environment
    // variable set above.
    real.StartDetached = [](const std::string &program, const std::vector<std::string> &args) {
        return platform::startDetached(program, args);
    };
    ASSERT_TRUE(StartUpgrade(false, real));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileText(out) != "<missing>"; }, 20000));
    EXPECT_EQ(fileText(out), "2|" + pid + "|" + root);
}

} // namespace
