// Starts the real executable: hand-over to a running instance and installation mode.

#include "platform/fs/files.h"

#include "mainwindow/tests/test_files.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ferlio::testing;
namespace fs = std::filesystem;

const std::string builtProgram = FERLIO_BINARY_DIR "/app/Ferlio";

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        fs::create_directories(app);
        fs::copy_file(builtProgram, app + "Ferlio");
        // Without its skin the program says so and ends.
        fs::copy(FERLIO_BINARY_DIR "/app/Skins", app + "Skins", fs::copy_options::recursive);
    }
    void TearDown() override
    {
        for (QProcess *p : started)
            stop(*p);
        qDeleteAll(started);
        // An installed program started detached; only a process running from our folder is ours.
        std::optional<pid_t> pid = instancePid();
        std::error_code ec;
        fs::permissions(app, fs::perms::owner_all, fs::perm_options::add, ec);
        if (pid &&
            fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec).string().rfind(root, 0) == 0)
            kill(*pid, SIGKILL);
    }

    QProcess &start(const std::string &program, const QStringList &args,
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        const bool withoutDisplay = withoutDisplay_;
        auto *p = new QProcess;
        started.push_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", withoutDisplay ? "xcb" : "offscreen");
        if (withoutDisplay) {
            // Any window or application object would abort the process here.
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "config"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(channels);
        p->start(QString::fromStdString(program), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return *p;
    }
    static void stop(QProcess &p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
    // Exit code of a process that must end by itself.
    static int finished(QProcess &p)
    {
        EXPECT_TRUE(p.waitForFinished(20000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The pid that the lock file of a running instance names.
    std::optional<pid_t> instancePid(uid_t uid = getuid()) const
    {
        const std::string lock =
            runtime + "ferlio-{35B46C3B-ABD0-4825-9977-25E68738674F}-" + std::to_string(uid) + ".lock";
        auto text = platform::readFile(lock);
        if (!text || text->empty())
            return std::nullopt;
        return static_cast<pid_t>(std::stol(*text));
    }
    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 15000); }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString() + "/";
    std::string runtime = root + "run/";
    std::string app = root + "app/";
    std::vector<QProcess *> started;
    bool withoutDisplay_ = false;
};

TEST_F(ProgramTest, SecondStartEndsAndTheRunningInstanceComesToTheFront)
{
    QProcess &first = start(app + "Ferlio", {});
    ASSERT_TRUE(waitFor([&] { return instancePid().has_value(); }));
    EXPECT_EQ(instancePid(), first.processId());
    // The later start hands over before it makes its application object: it needs no display.
    withoutDisplay_ = true;
    QProcess &second = start(app + "Ferlio", {});
    withoutDisplay_ = false;
    EXPECT_EQ(finished(second), 0);
    EXPECT_TRUE(waitFor([&] {
        return fileText(app + "Ferlio.log").find("Brought to the front by a second start") !=
               std::string::npos;
    }));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(instancePid(), first.processId());
}

// A program file replaced while the program runs (a copied-over installation) changes nothing
// for the running instance: it still hands over and logs under its own names.
TEST_F(ProgramTest, RunningInstanceWhoseProgramFileWasReplacedStillLogsUnderItsNames)
{
    QProcess &first = start(app + "Ferlio", {});
    ASSERT_TRUE(waitFor([&] { return instancePid().has_value(); }));
    fs::copy_file(app + "Ferlio", app + "Ferlio.new");
    fs::rename(app + "Ferlio.new", app + "Ferlio");
    ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(first.processId()) + "/exe").string(),
              app + "Ferlio (deleted)");
    EXPECT_EQ(finished(start(app + "Ferlio", {})), 0);
    EXPECT_TRUE(waitFor([&] {
        return fileText(app + "Ferlio.log").find("Brought to the front by a second start") !=
               std::string::npos;
    }));
    EXPECT_FALSE(fs::exists(app + "Ferlio (deleted).log"));
    EXPECT_EQ(instancePid(), first.processId());
}

// The application folder may be read-only (installed by another user): the program still runs and
// hands over, and its log lines go to stderr with the reason. Root ignores the mode bits, so a root
// test runs the program as "nobody".
TEST_F(ProgramTest, ReadOnlyApplicationFolderRunsAndLogsToStderr)
{
    const bool asRoot = geteuid() == 0;
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const uid_t user = asRoot ? 65534 : getuid();
    ASSERT_EQ(chown(runtime.c_str(), user, asRoot ? 65534 : getgid()), 0);
    fs::permissions(app, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string program = asRoot ? "/usr/bin/setpriv" : app + "Ferlio";
    const QStringList args = asRoot ? QStringList {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                                   QString::fromStdString(app + "Ferlio")}
                                    : QStringList {};
    QProcess &first = start(program, args, QProcess::SeparateChannels);
    ASSERT_TRUE(waitFor([&] { return instancePid(user).has_value(); }));
    QProcess &second = start(program, args, QProcess::SeparateChannels);
    EXPECT_EQ(finished(second), 0);
    const std::string expected =
        "  Brought to the front by a second start (cannot write " + app + "Ferlio.log: Permission denied)\n";
    std::string errors;
    EXPECT_TRUE(waitFor([&] {
        errors += first.readAllStandardError().toStdString();
        return errors.find(expected) != std::string::npos;
    })) << errors;
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(instancePid(user), first.processId());
    EXPECT_FALSE(fs::exists(app + "Ferlio.log"));
}

class InstallationTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        fs::create_directories(target);
    }
    // The installed program of this test writes a marker when it is started.
    void installMarkerProgram()
    {
        putFile(target + "Ferlio", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n", 0755);
    }
    // Installation mode runs with no display at all, so that any window would make it fail; the
    // installed program it starts inherits that, so only a marker script may be installed then.
    int install(pid_t oldPid, bool withoutDisplay = true)
    {
        withoutDisplay_ = withoutDisplay;
        int code = finished(start(app + "Ferlio", {QString::number(oldPid), QString::fromStdString(target)}));
        withoutDisplay_ = false;
        return code;
    }
    int installWith(const QStringList &args)
    {
        withoutDisplay_ = true;
        int code = finished(start(app + "Ferlio", args));
        withoutDisplay_ = false;
        return code;
    }
    std::string target = root + "Program Files/Ferlio/";
};

TEST_F(InstallationTest, OldInstanceIsEndedFilesAreCopiedAndTheInstalledProgramStarts)
{
    fs::copy_file("/bin/sleep", target + "Ferlio");
    // The installation being upgraded has its skin; the program package brings none.
    fs::copy(FERLIO_BINARY_DIR "/app/Skins", target + "Skins", fs::copy_options::recursive);
    QProcess &old = start(target + "Ferlio", {"60"});
    putFile(app + "dll.txt", "lib\\\r\n\r\nlib\\libx.so\r\n");
    putFile(app + "lib/libx.so", "library", 0640);
    putFile(app + "bin.txt", "tool.sh\r\nFerlio\r\n");
    putFile(app + "tool.sh", "#!/bin/sh\n", 0750);
    EXPECT_EQ(install(old.processId(), false), 0);
    EXPECT_TRUE(old.waitForFinished(5000));
    EXPECT_EQ(old.exitStatus(), QProcess::CrashExit) << "the old instance was terminated";
    EXPECT_EQ(fileText(target + "lib/libx.so"), "library");
    EXPECT_EQ(modeOf(target + "lib/libx.so"), 0640u);
    EXPECT_EQ(modeOf(target + "tool.sh"), 0750u);
    EXPECT_EQ(fileText(target + "Ferlio"), fileText(app + "Ferlio"));
    EXPECT_EQ(modeOf(target + "Ferlio"), modeOf(app + "Ferlio"));
    // The installed program starts normally and becomes the running instance.
    ASSERT_TRUE(waitFor([&] { return instancePid().has_value(); }));
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*instancePid()) + "/exe").string(),
              target + "Ferlio");
}

TEST_F(InstallationTest, AProcessThatIsNotOursIsNeverTerminated)
{
    installMarkerProgram();
    QProcess &stranger = start("/bin/sleep", {"60"});
    putFile(app + "bin.txt", "tool.sh\r\n");
    putFile(app + "tool.sh", "#!/bin/sh\n", 0755);
    EXPECT_EQ(install(stranger.processId()), 0);
    EXPECT_EQ(stranger.state(), QProcess::Running);
    EXPECT_EQ(kill(stranger.processId(), 0), 0);
    EXPECT_EQ(modeOf(target + "tool.sh"), 0755u);
    EXPECT_TRUE(waitFor([&] { return fs::exists(target + "started.txt"); }));
    EXPECT_NE(fileText(app + "FerlioE.log").find("left alone"), std::string::npos);
}

TEST_F(InstallationTest, LinesThatLeaveTheFoldersAreRefusedAndNothingIsStarted)
{
    installMarkerProgram();
    putFile(app + "dll.txt", "..\\..\\escaped.txt\r\nok.txt\r\n/tmp/absolute.txt\r\n");
    putFile(app + "ok.txt", "fine");
    putFile(app + "bin.txt", "tool.sh\r\n");
    putFile(app + "tool.sh", "#!/bin/sh\n", 0755);
    EXPECT_EQ(install(getpid()), 0);
    EXPECT_EQ(fileText(target + "ok.txt"), "fine");
    EXPECT_FALSE(fs::exists(root + "escaped.txt"));
    EXPECT_FALSE(fs::exists(target + "tool.sh")) << "bin.txt is skipped when dll.txt failed";
    EXPECT_FALSE(fs::exists(target + "started.txt"));
    const std::string errors = fileText(app + "FerlioE.log");
    EXPECT_NE(errors.find("refused line \"..\\..\\escaped.txt\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("refused line \"/tmp/absolute.txt\""), std::string::npos) << errors;
}

TEST_F(InstallationTest, BadParametersEndAtOnce)
{
    putFile(app + "bin.txt", "tool.sh\r\n");
    putFile(app + "tool.sh", "#!/bin/sh\n", 0755);
    EXPECT_EQ(install(0), 0);
    EXPECT_EQ(installWith({"abc", QString::fromStdString(target)}), 0);
    EXPECT_EQ(installWith({"1234", QString::fromStdString(root + "missing/")}), 0);
    EXPECT_FALSE(fs::exists(target + "tool.sh"));
    EXPECT_FALSE(instancePid().has_value()) << "installation mode never takes the instance lock";
}

} // namespace
