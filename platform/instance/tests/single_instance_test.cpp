#include "platform/instance/single_instance.h"
#include "tests/support/scoped_env.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using ferlio::testing::ScopedEnv;
using platform::SingleInstance;

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScopedEnv runtime {"XDG_RUNTIME_DIR", dir.path().toStdString()};
};

TEST_F(SingleInstanceTest, SecondClaimAsksTheFirstToShowItself)
{
    SingleInstance first("test-instance");
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showInstanceRequested);
    SingleInstance second("test-instance");
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Other);
    // Delivered later through the event loop, never inside claim().
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(SingleInstanceTest, EndedInstanceAndLeftoverSocketDoNotBlockTheNext)
{
    {
        SingleInstance first("test-instance");
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    }
    const std::string socketPath =
        SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid()) + ".sock";
    QFile leftover(QString::fromStdString(socketPath));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance next("test-instance");
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
    QSignalSpy shown(&next, &SingleInstance::showInstanceRequested);
    SingleInstance later("test-instance");
    EXPECT_EQ(later.claim(), SingleInstance::Claim::Other);
    EXPECT_TRUE(shown.wait(5000));
}

TEST_F(SingleInstanceTest, LockOfAProcessThatDiedIsTakenOver)
{
    const std::string lockPath =
        SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid()) + ".lock";
    pid_t child = fork();
    if (child == 0) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        ssize_t written = write(fd, "999999\n", 7);
        _exit(written == 7 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    {
        SingleInstance next("test-instance");
        EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
        QFile lock(QString::fromStdString(lockPath));
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        EXPECT_EQ(lock.readAll().trimmed().toLongLong(), getpid());
    }
    QFile lock(QString::fromStdString(lockPath));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    EXPECT_TRUE(lock.readAll().isEmpty()) << "an instance that ends names no pid any more";
}

// A running instance may hold the lock before it listens (its application object is still being
// made): the later start keeps trying for a while, so the message still arrives.
TEST_F(SingleInstanceTest, AnInstanceThatIsStillStartingGetsTheMessageOnceItListens)
{
    const std::string base = SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid());
    int lock = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::string received;
    std::thread starting([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (base + ".sock").c_str());
        int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(server, 1) == 0) {
            pollfd p {server, POLLIN, 0};
            if (poll(&p, 1, 5000) == 1) {
                int client = accept(server, nullptr, nullptr);
                char buffer[64];
                for (ssize_t n; (n = read(client, buffer, sizeof buffer)) > 0;)
                    received.append(buffer, static_cast<size_t>(n));
                close(client);
            }
        }
        close(server);
    });
    SingleInstance later("test-instance");
    EXPECT_EQ(later.claim(), SingleInstance::Claim::Other);
    starting.join();
    close(lock);
    EXPECT_EQ(received, "SHOWINSTANCE\n");
}

TEST_F(SingleInstanceTest, OtherMessagesAreIgnored)
{
    SingleInstance first("test-instance");
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showInstanceRequested);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SingleInstance::runtimeFolder() + "test-instance-" +
                                                  std::to_string(getuid()) + ".sock"));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("SHUTDOWNNOW!\n");
    socket.waitForBytesWritten(2000);
    EXPECT_FALSE(shown.wait(300));
}

TEST_F(SingleInstanceTest, DifferentNamesDoNotMeet)
{
    SingleInstance a("test-a");
    SingleInstance b("test-b");
    EXPECT_EQ(a.claim(), SingleInstance::Claim::First);
    EXPECT_EQ(b.claim(), SingleInstance::Claim::First);
}

// Every start must meet the same private folder; one that anyone else could reach is refused with
// the reason, never used and never a reason to run unguarded.
TEST(SingleInstancePlace, UnsafePlacesAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    const std::string elsewhere = root + "elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    struct Case {
        const char *name;
        std::function<void(const std::string &folder)> make;
        const char *reason;
    } cases[] = {
        {"missing", [](const std::string &) {}, "No such file or directory"},
        {"open to others", [](const std::string &folder) { ASSERT_EQ(mkdir(folder.c_str(), 0755), 0); },
         "is open to other users"},
        {"lock file a link",
         [&](const std::string &folder) {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(symlink((elsewhere + "/target").c_str(),
                               (folder + "/test-instance-" + std::to_string(geteuid()) + ".lock").c_str()),
                       0);
         },
         "is a symbolic link"},
        {"another user's",
         [](const std::string &folder) {
             ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
             }
         },
         geteuid() == 0 ? "belongs to another user" : nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.reason)
            continue; // only root can give a folder away
        const std::string folder = root + c.name;
        c.make(folder);
        ScopedEnv runtime("XDG_RUNTIME_DIR", folder);
        SingleInstance instance("test-instance");
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::Refused);
        EXPECT_EQ(instance.refusal().kind, SingleInstance::Refusal::Kind::UnsafePlace);
        EXPECT_NE(instance.refusal().reason.find(c.reason), std::string::npos) << instance.refusal().reason;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(elsewhere + "/target")));
    }
}

// Without a runtime folder the place is the user's own folder in the temporary folder, made private;
// one put there as a link by someone else is refused.
TEST(SingleInstancePlace, WithoutARuntimeFolderAPrivateFolderOfTheUserIsMade)
{
    QTemporaryDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", dir.path().toStdString());
    const std::string folder = dir.path().toStdString() + "/ferlio-" + std::to_string(geteuid());
    EXPECT_EQ(SingleInstance::runtimeFolder(), folder + "/");
    {
        SingleInstance first("test-instance");
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        QSignalSpy shown(&first, &SingleInstance::showInstanceRequested);
        SingleInstance second("test-instance");
        EXPECT_EQ(second.claim(), SingleInstance::Claim::Other);
        EXPECT_TRUE(shown.wait(5000));
    }
    ASSERT_EQ(rename(folder.c_str(), (folder + ".real").c_str()), 0);
    ASSERT_EQ(symlink((folder + ".real").c_str(), folder.c_str()), 0);
    SingleInstance linked("test-instance");
    EXPECT_EQ(linked.claim(), SingleInstance::Claim::Refused);
}

TEST(SingleInstancePlace, ALongRuntimeFolderPathStillMeets)
{
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    while (folder.size() < 200)
        folder += "/a-rather-long-folder-name";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder);
    SingleInstance first("test-instance");
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showInstanceRequested);
    SingleInstance second("test-instance");
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Other);
    EXPECT_TRUE(shown.wait(5000));
}

// An instance that holds the lock but never takes the message: the later start says so.
TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAnswerIsSaid)
{
    const std::string base = SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid());
    int lock = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    SingleInstance later("test-instance");
    EXPECT_EQ(later.claim(), SingleInstance::Claim::Refused);
    EXPECT_EQ(later.refusal().kind, SingleInstance::Refusal::Kind::NoAnswer);
    close(lock);
}

// Connections that send nothing are closed after a while, so they cannot pile up.
TEST_F(SingleInstanceTest, IdleConnectionsAreClosed)
{
    SingleInstance first("test-instance");
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    const std::string path =
        SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid()) + ".sock";
    std::vector<int> clients;
    for (int i = 0; i < 50; ++i) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        clients.push_back(fd);
    }
    // Each sees the end of the connection: the server closed its side.
    const auto allClosed = [&] {
        for (int fd : clients) {
            char byte;
            if (recv(fd, &byte, 1, 0) != 0)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(allClosed, 30000));
    for (int fd : clients)
        close(fd);
}

} // namespace
