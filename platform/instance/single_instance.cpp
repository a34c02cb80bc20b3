#include "platform/instance/single_instance.h"

#include "platform/diag/problem_log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kShowInstanceMessage = "SHOWINSTANCE\n";
constexpr int socketTimeoutMs = 2000;
// Connections the kernel holds for us while the main thread is busy.
constexpr int kListenBacklog = 50;

bool isAbsolute(const char *path)
{
    return path && path[0] == '/';
}

// Group and others may do nothing in the folder.
constexpr mode_t kOpenToOthers = S_IRWXG | S_IRWXO;

} // namespace

// One accepted connection: it may bring the show-instance message within kIdleConnectionMs and
// nothing more. Only as many bytes as the message has are ever read.
class SingleInstance::Connection : public QSocketNotifier {
public:
    Connection(ScopedFd fd, SingleInstance &owner)
        : QSocketNotifier(fd.get(), QSocketNotifier::Read, &owner), fd_(std::move(fd)), owner_(owner)
    {
        connect(this, &QSocketNotifier::activated, this, &Connection::read);
        idleTimer_ = startTimer(kIdleConnectionMs);
    }
    ~Connection() override { setEnabled(false); }

    void read()
    {
        while (fd_.valid() && received_ < message_.size()) {
            const ssize_t got = ::read(fd_.get(), message_.data() + received_, message_.size() - received_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got <= 0) {
                end();
                return;
            }
            received_ += static_cast<std::size_t>(got);
        }
        if (!fd_.valid())
            return;
        end();
        // Only the one known message counts; anything else is dropped with the connection. Queued,
        // so that a receiver may end the listening, and this connection with it.
        if (std::string_view(message_.data(), message_.size()) == kShowInstanceMessage)
            QMetaObject::invokeMethod(&owner_, &SingleInstance::showInstanceRequested, Qt::QueuedConnection);
    }

    // Closes the connection at once; the object goes later. Harmless twice.
    void end()
    {
        if (!fd_.valid())
            return;
        setEnabled(false);
        killTimer(idleTimer_);
        fd_.reset();
        owner_.forget(this);
        deleteLater();
    }

protected:
    // A connection that never sends would hold a descriptor for ever.
    void timerEvent(QTimerEvent *) override { end(); }

private:
    ScopedFd fd_;
    SingleInstance &owner_;
    int idleTimer_ = 0;
    std::array<char, kShowInstanceMessage.size()> message_ {};
    std::size_t received_ = 0;
};

std::string SingleInstance::runtimeFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (isAbsolute(runtime))
        return std::string(runtime) + "/";
    const char *tmp = std::getenv("TMPDIR");
    return std::string(isAbsolute(tmp) ? tmp : "/tmp") + "/ferlio-" + std::to_string(geteuid()) + "/";
}

SingleInstance::SingleInstance(const std::string &name, QObject *parent)
    : QObject(parent), folder_(runtimeFolder())
{
    const std::string base = name + "-" + std::to_string(geteuid());
    lockName_ = base + ".lock";
    socketName_ = base + ".sock";
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    stopListening();
    if (lockFd_.valid()) {
        // Emptied while still held: a lock file that names no pid belongs to nobody.
        if (ftruncate(lockFd_.get(), 0) != 0)
            logProblem("Cannot empty " + folder_ + lockName_);
        lockFd_.reset();
    }
}

SingleInstance::Claim SingleInstance::refuse(Refusal::Kind kind, const std::string &path,
                                             const std::string &reason)
{
    refusal_ = {kind, path, reason};
    logProblem("Single instance refused: " + path + ": " + reason);
    return Claim::Refused;
}

std::string SingleInstance::openFolder()
{
    const bool ownFolder = !isAbsolute(std::getenv("XDG_RUNTIME_DIR"));
    // Without the trailing '/', which would follow a link at the end.
    const std::string folder = folder_.substr(0, folder_.size() - 1);
    if (ownFolder && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("cannot be made: ") + std::strerror(errno);
    // The folder we make ourselves is never reached through a link someone else put there.
    folderFd_.reset(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ownFolder ? O_NOFOLLOW : 0)));
    if (!folderFd_.valid())
        return std::strerror(errno);
    struct stat st {};
    std::string problem;
    if (::fstat(folderFd_.get(), &st) != 0)
        problem = std::strerror(errno);
    else if (st.st_uid != geteuid())
        problem = "belongs to another user";
    else if ((st.st_mode & kOpenToOthers) != 0)
        problem = "is open to other users";
    if (!problem.empty())
        folderFd_.reset();
    return problem;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (const std::string problem = openFolder(); !problem.empty())
        return refuse(Refusal::Kind::UnsafePlace, folder_, problem);
    const std::string lockPath = folder_ + lockName_;
    ScopedFd fd(
        ::openat(folderFd_.get(), lockName_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return refuse(Refusal::Kind::UnsafePlace, lockPath,
                      errno == ELOOP ? "is a symbolic link" : std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return refuse(Refusal::Kind::UnsafePlace, lockPath, "is not a file of this user");
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return refuse(Refusal::Kind::UnsafePlace, lockPath, std::strerror(errno));
        if (!sendShowInstance())
            return refuse(Refusal::Kind::NoAnswer, folder_ + socketName_,
                          "the running instance did not take the show-instance message");
        return Claim::Other;
    }
    lockFd_ = std::move(fd);
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(lockFd_.get(), 0) != 0 || !lockFd_.writeAt(pid.data(), pid.size(), 0))
        logProblem("Cannot write " + lockPath);
    if (QCoreApplication::instance())
        listen();
    return Claim::First;
}

bool SingleInstance::socketAddress(sockaddr_un &address) const
{
    const std::string path = "/proc/self/fd/" + std::to_string(folderFd_.get()) + "/" + socketName_;
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        logProblem("Cannot use the socket " + folder_ + socketName_ +
                   ": its name is too long for a local socket (" + path + " has " +
                   std::to_string(path.size()) + " bytes, at most " +
                   std::to_string(sizeof address.sun_path - 1) + ")");
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SingleInstance::listen()
{
    if (!lockFd_.valid() || listener_)
        return;
    // We hold the lock, so a socket file left behind belongs to a dead instance.
    ::unlinkat(folderFd_.get(), socketName_.c_str(), 0);
    sockaddr_un address;
    if (!socketAddress(address))
        return;
    ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        logProblem("Cannot listen on " + folder_ + socketName_ + ": " + std::strerror(errno));
        return;
    }
    if (::listen(fd.get(), kListenBacklog) != 0) {
        logProblem("Cannot listen on " + folder_ + socketName_ + ": " + std::strerror(errno));
        ::unlinkat(folderFd_.get(), socketName_.c_str(), 0);
        return;
    }
    listenFd_ = std::move(fd);
    listener_ = new QSocketNotifier(listenFd_.get(), QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
}

void SingleInstance::stopListening()
{
    if (!listener_)
        return;
    delete listener_;
    listener_ = nullptr;
    for (Connection *connection : std::exchange(connections_, {}))
        delete connection;
    listenFd_.reset();
    // A stopped instance leaves no socket behind.
    ::unlinkat(folderFd_.get(), socketName_.c_str(), 0);
}

void SingleInstance::acceptConnections()
{
    // A bounded batch, then back to the event loop: a peer that keeps connecting cannot hold it.
    for (int accepted = 0; accepted < kMaxConnections; ++accepted) {
        ScopedFd fd(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                pauseAccepting(errno);
            return;
        }
        if (connections_.size() >= static_cast<std::size_t>(kMaxConnections))
            connections_.front()->end();
        auto *connection = new Connection(std::move(fd), *this);
        connections_.push_back(connection);
        // A later start sends at once: its message is usually waiting already.
        connection->read();
    }
}

void SingleInstance::pauseAccepting(int error)
{
    logProblem("Cannot take a connection on " + folder_ + socketName_ + ": " + std::strerror(error));
    // The pending connection stays readable: without a pause the notifier would fire without end.
    listener_->setEnabled(false);
    QTimer::singleShot(kIdleConnectionMs, listener_, [listener = listener_] { listener->setEnabled(true); });
}

void SingleInstance::forget(Connection *connection)
{
    std::erase(connections_, connection);
}

// Plain sockets: the sending process has no application object. The running instance may still be
// starting (lock taken, not yet listening), so a refused connection is retried for a while.
bool SingleInstance::sendShowInstance() const
{
    sockaddr_un address;
    if (!socketAddress(address))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(socketTimeoutMs);
    while (true) {
        ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid())
            return false;
        // Bounds a connect() to a full backlog and the send, should the instance hang.
        timeval timeout {socketTimeoutMs / 1000, 0};
        setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            std::string_view left = kShowInstanceMessage;
            while (!left.empty()) {
                const ssize_t sent = send(fd.get(), left.data(), left.size(), MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent <= 0)
                    return false;
                left.remove_prefix(static_cast<std::size_t>(sent));
            }
            return true;
        }
        const int err = errno;
        if ((err != ENOENT && err != ECONNREFUSED && err != EAGAIN && err != EINTR) ||
            std::chrono::steady_clock::now() > deadline)
            return false;
        if (err != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace platform
