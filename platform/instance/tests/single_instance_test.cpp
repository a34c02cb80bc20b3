/*
 * These tests run several SingleInstance objects, raw socket clients and forked children against
 * one lock file and one socket in a temporary runtime folder. The usual path is a first claim that
 * takes the lock and listens, then a second claim that finds it taken, sends its message and
 * returns Other, while the first emits showInstanceRequested once its event loop runs. Most
 * instances live on the test's own thread, so nothing is accepted or read until the test waits or
 * processes events. The SingleInstancePlace tests leave the fixture out because each sets up its
 * own folder.
 */
#include "platform/diag/problem_log.h"
#include "platform/instance/single_instance.h"
#include "tests/support/scoped_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <csignal>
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
using platform::ScopedFd;
using platform::SingleInstance;

// Gives each test an empty runtime folder of its own, so that neither a real instance nor another
// test can hold the lock it uses.
class SingleInstanceTest : public ::testing::Test {
protected:
    // Must stay above runtime: members are made in the order they are declared, and runtime takes
    // its value from dir.path(). They end in reverse, so the folder outlives the variable that
    // names it.
    QTemporaryDir dir;
    ScopedEnv runtime {"XDG_RUNTIME_DIR", dir.path().toStdString()};

    static std::string socketPath()
    {
        return SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid()) + ".sock";
    }
    // A client that does what it likes; never blocks.
    static ScopedFd connectTo(const std::string &path)
    {
        // Zeroed, with the path copied in by strcpy, so the path and its ending NUL must fit
        // sun_path, which is 108 bytes on Linux.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // A local socket connects or fails at once, even a non-blocking one, and the connection
        // then waits in the listen queue until the instance accepts it. On failure the caller gets
        // an invalid descriptor and looks at errno for the reason.
        if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            fd.reset();
        return fd;
    }
    // The instance closed its side (with what it did not read still queued, as a reset).
    static bool closedByInstance(const ScopedFd &client)
    {
        char byte;
        // Nothing to read on an open connection gives -1 with EAGAIN, which counts as not closed.
        // The instance sends these clients nothing, so the byte itself does not matter.
        const ssize_t got = recv(client.get(), &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }
    static void expectASecondStartToReach(SingleInstance &running)
    {
        // The spy has to exist before the claim, and the signal comes only while wait() runs the
        // event loop. The long limit is for slow machines; wait() returns as soon as the signal is
        // there.
        QSignalSpy shown(&running, &SingleInstance::showInstanceRequested);
        SingleInstance later("test-instance");
        EXPECT_EQ(later.claim(), SingleInstance::Claim::Other);
        EXPECT_TRUE(shown.wait(30000));
    }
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
        // The inner scope ends the first instance, lock included, before the next one starts.
        SingleInstance first("test-instance");
        ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    }
    const std::string socketPath =
        SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid()) + ".sock";
    // A plain file, not a socket, now stands at the socket's path. Returning First is not enough
    // here: the next instance must also have cleared the path and be listening, which the second
    // start at the end proves.
    QFile leftover(QString::fromStdString(socketPath));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance next("test-instance");
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
    expectASecondStartToReach(next);
}

TEST_F(SingleInstanceTest, LockOfAProcessThatDiedIsTakenOver)
{
    const std::string lockPath =
        SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid()) + ".lock";
    // The child takes the lock, leaves a pid that is not its own and exits. The kernel drops a
    // flock when its last descriptor closes, so what remains is an unlocked file with an old pid
    // in it.
    pid_t child = fork();
    if (child == 0) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        ssize_t written = write(fd, "999999\n", 7);
        // _exit skips the destructors and exit handlers copied from the parent; a normal exit
        // could run clean-up that belongs to the test process.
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
        // The old text must be gone, not just written over: "1234\n" on top of "999999\n" would
        // leave "1234\n9\n", which does not parse as a number.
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
    // flock belongs to the open file, not to the process, so this descriptor shuts out the one
    // claim() opens although both are in the same process.
    int lock = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::string received;
    std::thread starting([&] {
        // The claim below starts while nothing listens yet, so it can only succeed by trying again
        // for longer than these 300 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (base + ".sock").c_str());
        int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(server, 1) == 0) {
            // Bounded, so that join() below comes back even if no client ever connects.
            pollfd p {server, POLLIN, 0};
            if (poll(&p, 1, 5000) == 1) {
                int client = accept(server, nullptr, nullptr);
                char buffer[64];
                // Reads until the other side closes, so received holds everything that was sent,
                // and the comparison below would also show surplus bytes.
                for (ssize_t n; (n = read(client, buffer, sizeof buffer)) > 0;)
                    received.append(buffer, static_cast<size_t>(n));
                close(client);
            }
        }
        close(server);
    });
    SingleInstance later("test-instance");
    EXPECT_EQ(later.claim(), SingleInstance::Claim::Other);
    // received is written by the thread and may be read only after this join.
    starting.join();
    close(lock);
    EXPECT_EQ(received, "SHOWINSTANCE\n");
}

// Only the one message counts, and only as many bytes as it has are read: a peer cannot make the
// instance keep what it sends, and its connection is closed once they are in.
TEST_F(SingleInstanceTest, OtherMessagesAreIgnored)
{
    SingleInstance first("test-instance");
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    // 1 << 20 is 1048576 bytes, far more than the 13 of the real message.
    const std::string megabyte(1 << 20, 'x');
    // The real message has 13 bytes, and so has "SHUTDOWNNOW!\n", which makes that case turn on
    // the content and not on the length. "SHOWINST" stops after 8, so the instance still waits for
    // 5 more and the client has to close. The pieces are 4 + 4 + 4 + 1 bytes and count only when
    // put together.
    const struct {
        const char *name;
        std::vector<std::string> pieces; // sent one by one, the instance running between them
        bool closeAfter;
        bool shows;
    } cases[] = {
        {"another word", {"SHUTDOWNNOW!\n"}, false, false},
        {"a megabyte of junk", {megabyte}, false, false},
        {"the message and a megabyte more", {"SHOWINSTANCE\n" + megabyte}, false, true},
        {"the message cut short", {"SHOWINST"}, true, false},
        {"the message in pieces", {"SHOW", "INST", "ANCE", "\n"}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy shown(&first, &SingleInstance::showInstanceRequested);
        ScopedFd client = connectTo(socketPath());
        ASSERT_TRUE(client.valid()) << std::strerror(errno);
        for (const std::string &piece : c.pieces) {
            // As much as the socket takes: the instance reads only the message's length anyway.
            ASSERT_GT(send(client.get(), piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT), 0);
            // The instance shares this thread, so this is its chance to accept the connection and
            // read the piece before the next one is sent.
            QCoreApplication::processEvents();
        }
        if (c.closeAfter)
            client.reset();
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return closedByInstance(client); }, 30000));
        // A real second start comes after it: its request arrives, and after whatever this one asked.
        SingleInstance later("test-instance");
        EXPECT_EQ(later.claim(), SingleInstance::Claim::Other);
        // The second start always adds one request of its own. With "the message in pieces" that
        // makes 1 + 1 = 2; with "another word" it stays at 1.
        const int expected = c.shows ? 2 : 1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() >= expected; }, 30000));
        // One more round of events, so that a request too many would show in the exact count
        // below.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.count(), expected);
    }
}

// A killed instance leaves its socket behind, bound to nothing. The next start takes its place.
TEST_F(SingleInstanceTest, ASocketLeftByAKilledInstanceIsReplaced)
{
    const std::string base = SingleInstance::runtimeFolder() + "test-instance-" + std::to_string(getuid());
    const std::string lockPath = base + ".lock";
    const std::string path = socketPath();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const pid_t child = fork();
    // The child plays an instance that got as far as listening. SIGKILL cannot be caught, so no
    // clean-up runs: the lock goes with the process, but the socket's file stays.
    if (child == 0) {
        const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        const int server = socket(AF_UNIX, SOCK_STREAM, 0);
        if (lock < 0 || flock(lock, LOCK_EX) != 0 ||
            bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(server, 1) != 0)
            _exit(1);
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child whose set-up failed leaves through _exit(1) and is caught here, so the rest does not
    // run without a leftover socket.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(S_ISSOCK(st.st_mode));
    // The file is there but nobody listens on it, which gives ECONNREFUSED; a missing file would
    // give ENOENT.
    EXPECT_FALSE(connectTo(path).valid());
    EXPECT_EQ(errno, ECONNREFUSED);
    {
        SingleInstance next("test-instance");
        ASSERT_EQ(next.claim(), SingleInstance::Claim::First);
        expectASecondStartToReach(next);
    }
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "an instance that ends leaves no socket";
}

// Clients that connect and never write nor close: the instance keeps only a few of them, and a real
// second start still gets through.
TEST_F(SingleInstanceTest, SilentClientsDoNotHoldUpASecondStart)
{
    // Counts this process's descriptors whose link reads "socket:[...]". Both ends of each
    // connection are in this process, so the instance's share can be worked out from the total.
    // With the error_code, a link that cannot be read counts as no socket instead of throwing.
    const auto openSockets = [] {
        int count = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            count += std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:");
        }
        return count;
    };
    SingleInstance first("test-instance");
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    // Taken after the claim, so the listening socket is already in the base count.
    const int before = openSockets();
    std::vector<ScopedFd> clients;
    // Three times the limit, so at least two thirds must be closed again. Events run after each
    // connection, so the instance meets them one by one and not as a single batch.
    for (int i = 0; i < 3 * SingleInstance::kMaxConnections; ++i) {
        clients.push_back(connectTo(socketPath()));
        ASSERT_TRUE(clients.back().valid()) << std::strerror(errno);
        QCoreApplication::processEvents();
    }
    const auto closedCount = [&] {
        return std::count_if(clients.begin(), clients.end(),
                             [](const ScopedFd &c) { return closedByInstance(c); });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedCount() >= 2 * SingleInstance::kMaxConnections; }, 30000));
    // Of the sockets added since the base count, one per client is the test's own end, open even
    // where the instance has hung up. What is left are connections the instance still keeps.
    EXPECT_LE(openSockets() - before - static_cast<int>(clients.size()), SingleInstance::kMaxConnections);
    expectASecondStartToReach(first);
}

// A name too long for a local socket's address: said in the log, and a later start is refused
// rather than left waiting.
TEST_F(SingleInstanceTest, ASocketNameTooLongIsSaid)
{
    // The sink captures this object, so it is taken out in the destructor, which also runs when an
    // ASSERT leaves the test early.
    struct ProblemLines {
        std::vector<std::string> lines;
        ProblemLines()
        {
            platform::setProblemSink([this](const std::string &line) { lines.push_back(line); });
        }
        ~ProblemLines() { platform::setProblemSink(nullptr); }
    } problem;
    std::vector<std::string> &problems = problem.lines;
    // With "-", a user id of at least one digit and ".sock", the file name alone comes to 107
    // characters or more, before any folder is put in front.
    const std::string name(100, 'n');
    SingleInstance first(name);
    // The lock alone decides who is first, so the claim succeeds without a socket. The second
    // start then finds the lock held and nobody to reach, hence NoAnswer.
    EXPECT_EQ(first.claim(), SingleInstance::Claim::First);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("too long for a local socket"), std::string::npos) << problems[0];
    SingleInstance second(name);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Refused);
    EXPECT_EQ(second.refusal().kind, SingleInstance::Refusal::Kind::NoAnswer);
}

TEST_F(SingleInstanceTest, DifferentNamesDoNotMeet)
{
    SingleInstance a("test-a");
    SingleInstance b("test-b");
    // Both claims share one folder, so only the name keeps their lock and socket files apart.
    EXPECT_EQ(a.claim(), SingleInstance::Claim::First);
    EXPECT_EQ(b.claim(), SingleInstance::Claim::First);
}

// Every start must meet the same private folder; one that anyone else could reach is refused with
// the reason, never used and never a reason to run unguarded.
TEST(SingleInstancePlace, UnsafePlacesAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    // The link in the third case points into this folder. Its target must still not exist after
    // each claim, or the lock file would have been made through the link.
    const std::string elsewhere = root + "elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // make prepares the folder named after the case; reason is a part of the text the refusal must
    // contain, or null when the case cannot be set up.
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
             // The folder itself is private here, so that the link is the only thing left to
             // refuse.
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
        // Only a part is compared, so the message may say more around the reason.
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
        // lstat does not follow links, so a link to a folder would fail the check below.
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        QSignalSpy shown(&first, &SingleInstance::showInstanceRequested);
        SingleInstance second("test-instance");
        EXPECT_EQ(second.claim(), SingleInstance::Claim::Other);
        EXPECT_TRUE(shown.wait(5000));
    }
    // The same private folder is now reached through a link. Its owner and mode have not changed,
    // so the refusal can only come from the link.
    ASSERT_EQ(rename(folder.c_str(), (folder + ".real").c_str()), 0);
    ASSERT_EQ(symlink((folder + ".real").c_str(), folder.c_str()), 0);
    SingleInstance linked("test-instance");
    EXPECT_EQ(linked.claim(), SingleInstance::Claim::Refused);
}

TEST(SingleInstancePlace, ALongRuntimeFolderPathStillMeets)
{
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    // Each round adds 26 characters, so the path ends up between 200 and 225 long when it starts
    // shorter: more than the 108 bytes of sun_path, so the whole path cannot simply be copied into
    // the address.
    while (folder.size() < 200)
        folder += "/a-rather-long-folder-name";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    // create_directories leaves the mode to the umask, often 0755, and a folder open to others is
    // refused.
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
    // The lock is held but no socket is ever made, so claim() has to use up its whole waiting time
    // before it gives up.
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
    // No events run in this loop, so all 50 connections must fit in the listen queue; with a full
    // queue a non-blocking connect fails with EAGAIN and the assertion stops the test.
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
            // 0 is the end of the connection; -1 means that it is still open with nothing to read.
            // A closed one gives 0 again on each call, so every round can start from the first
            // client.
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
