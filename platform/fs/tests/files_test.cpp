#include "platform/fs/files.h"

#include "platform/diag/problem_log.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string tempPath(const QTemporaryDir &dir)
{
    return dir.path().toStdString();
}

TEST(Files, AtomicWriteKeepsModeAndReplacesWhole)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir) + "/a.ini";
    ASSERT_TRUE(platform::writeFileAtomically(path, "one"));
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(platform::writeFileAtomically(path, "two"));
    EXPECT_EQ(platform::readFile(path).value(), "two");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tempPath(dir)), {}), 1);
}

pid_t tracerOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("TracerPid:"))
            return std::atoi(line.c_str() + 10);
    return 0;
}

// The kernel's own record of the calls: the file's data is synced before the rename makes it the
// file, and the folder after it, so that a power cut cannot leave an empty or a vanished file.
TEST(Files, AtomicWriteSyncsFileBeforeAndFolderAfterRename)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir) + "/User.ini";
    ASSERT_TRUE(platform::writeFileAtomically(path, "old"));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        char c = 0;
        bool started = read(go[0], &c, 1) == 1;
        _exit(started && platform::writeFileAtomically(path, "new") ? 0 : 1);
    }
    close(go[0]);
    const QString trace = dir.path() + "/trace";
    QProcess strace;
    strace.start("strace", {"-qq", "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2", "-o",
                            trace, "-p", QString::number(child)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracerOf(child) != 0; }, 60000)) << "strace did not attach";
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(strace.waitForFinished(-1));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(platform::readFile(path).value(), "new");

    // The descriptor a call returned, from its line "openat(..."name"...) = fd".
    std::string calls = platform::readFile(trace.toStdString()).value();
    auto fdOf = [&](size_t line) {
        size_t eq = calls.find(") = ", line);
        return calls.substr(eq + 4, calls.find('\n', eq) - eq - 4);
    };
    size_t renamed = calls.find("rename");
    size_t tempOpen = calls.find(".tmp-");
    ASSERT_LT(tempOpen, renamed) << calls;
    EXPECT_LT(calls.find("fsync(" + fdOf(tempOpen) + ")"), renamed) << calls;
    size_t folderOpen = calls.find("\"" + tempPath(dir) + "\"", renamed);
    ASSERT_NE(folderOpen, std::string::npos) << calls;
    EXPECT_NE(calls.find("fsync(" + fdOf(folderOpen) + ")", folderOpen), std::string::npos) << calls;
}

// Root ignores folder permissions, so as root the write runs in a child that dropped to "nobody".
TEST(Files, AtomicWriteIntoReadOnlyFolderFailsAndKeepsOld)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir) + "/a.ini";
    ASSERT_TRUE(platform::writeFileAtomically(path, "old"));
    chmod(tempPath(dir).c_str(), 0555);
    pid_t child = fork();
    if (child == 0) {
        bool dropped =
            geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
        _exit(dropped && !platform::writeFileAtomically(path, "new") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(tempPath(dir).c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";
    EXPECT_EQ(platform::readFile(path).value(), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tempPath(dir)), {}), 1);
}

TEST(Files, ReadFileRefusesFoldersAndHugeFiles)
{
    QTemporaryDir dir;
    EXPECT_FALSE(platform::readFile(tempPath(dir)).has_value());
    EXPECT_FALSE(platform::readFile(tempPath(dir) + "/missing").has_value());
    ASSERT_TRUE(platform::writeFileAtomically(tempPath(dir) + "/big", std::string(100, 'x')));
    EXPECT_FALSE(platform::readFile(tempPath(dir) + "/big", 99).has_value());
    EXPECT_TRUE(platform::readFile(tempPath(dir) + "/big", 100).has_value());
}

// A FIFO is no file to read: refused at once, never waited on for a writer.
TEST(Files, ReadFileRefusesAFifoWithoutWaiting)
{
    QTemporaryDir dir;
    const std::string fifo = tempPath(dir) + "/User.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::readFile(fifo).has_value());
}

// A symbolic link stays a link: a write replaces the file it leads to, also when nothing is there
// yet or it leads through a second link; links in a circle are refused. Said once in the log.
TEST(Files, AtomicWriteThroughSymbolicLinks)
{
    QTemporaryDir dir;
    const std::string root = tempPath(dir);
    std::filesystem::create_directory(root + "/synced");
    struct Case {
        const char *name;
        std::string link;
        std::string leadsTo; // the link's text
        std::string written; // the file that must hold the new contents; empty when refused
    };
    const Case cases[] = {
        {"to a file", root + "/a.ini", "synced/a.ini", root + "/synced/a.ini"},
        {"to nothing yet", root + "/b.ini", root + "/synced/b.ini", root + "/synced/b.ini"},
        {"through a second link", root + "/c.ini", "a.ini", root + "/synced/a.ini"},
        {"in a circle", root + "/d.ini", "e.ini", ""},
    };
    ASSERT_TRUE(platform::writeFileAtomically(root + "/synced/a.ini", "old"));
    ASSERT_EQ(symlink("d.ini", (root + "/e.ini").c_str()), 0);
    std::vector<std::string> logged;
    platform::setProblemSink([&](const std::string &line) { logged.push_back(line); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(symlink(c.leadsTo.c_str(), c.link.c_str()), 0);
        logged.clear();
        EXPECT_EQ(platform::writeFileAtomically(c.link, "new"), !c.written.empty());
        EXPECT_EQ(platform::writeFileAtomically(c.link, std::string("newer ") + c.name), !c.written.empty());
        struct stat st {};
        ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        if (!c.written.empty()) {
            EXPECT_EQ(platform::readFile(c.written).value_or(""), std::string("newer ") + c.name);
            EXPECT_EQ(platform::readFile(c.link).value_or(""), std::string("newer ") + c.name);
        }
        ASSERT_EQ(logged.size(), c.written.empty() ? 2u : 1u);
        EXPECT_NE(logged[0].find(c.link), std::string::npos) << logged[0];
        if (!c.written.empty())
            EXPECT_NE(logged[0].find(c.written), std::string::npos) << logged[0];
    }
    platform::setProblemSink({});
    EXPECT_EQ(platform::writeTarget(root + "/plain.ini").value_or(""), root + "/plain.ini");
}

TEST(Files, StoredNames)
{
    struct Case {
        const char *stored;
        const char *expected; // nullptr: refused
    } cases[] = {
        {"Data\\chs\\data.dat", "/base/Data/chs/data.dat"},
        {"Skins/default/", "/base/Skins/default/"},
        {"a..b.txt", "/base/a..b.txt"},
        {"..\\x", nullptr},
        {"a/../../x", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc", nullptr},
        {"C:\\x", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        auto got = platform::resolveStoredName("/base", c.stored);
        if (c.expected)
            EXPECT_EQ(got.value_or("<refused>"), c.expected) << c.stored;
        else
            EXPECT_FALSE(got.has_value()) << c.stored;
    }
}

TEST(Files, FindFileNoCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(platform::writeFileAtomically(tempPath(dir) + "/Skin.INI", "x"));
    EXPECT_EQ(platform::findFileNoCase(tempPath(dir), "skin.ini").value(), tempPath(dir) + "/Skin.INI");
    EXPECT_FALSE(platform::findFileNoCase(tempPath(dir), "main.bmp").has_value());
}

} // namespace
