#include "platform/instance/single_instance.h"
#include "tests/support/scoped_env.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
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

} // namespace
