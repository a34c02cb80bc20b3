#include "platform/instance/single_instance.h"

#include "platform/diag/problem_log.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

const QByteArray showInstanceMessage = "SHOWINSTANCE\n";
constexpr int socketTimeoutMs = 2000;

bool isAbsolute(const char *path)
{
    return path && path[0] == '/';
}

// Group and others may do nothing in the folder.
constexpr mode_t kOpenToOthers = S_IRWXG | S_IRWXO;

} // namespace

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
    if (server_)
        server_->close();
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

std::string SingleInstance::socketAddress() const
{
    return "/proc/self/fd/" + std::to_string(folderFd_.get()) + "/" + socketName_;
}

void SingleInstance::listen()
{
    if (!lockFd_.valid() || server_)
        return;
    // We hold the lock, so a socket file left behind belongs to a dead instance.
    ::unlinkat(folderFd_.get(), socketName_.c_str(), 0);
    server_ = new QLocalServer(this);
    if (!server_->listen(QString::fromStdString(socketAddress()))) {
        logProblem("Cannot listen on " + folder_ + socketName_ + ": " + server_->errorString().toStdString());
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

void SingleInstance::stopListening()
{
    delete server_;
    server_ = nullptr;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A connection that never sends would hold a descriptor for ever.
        QTimer::singleShot(kIdleConnectionMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        auto readMessage = [this, socket] {
            // Only the one known message counts; anything else is dropped with the connection.
            if (socket->bytesAvailable() < showInstanceMessage.size())
                return;
            QByteArray message = socket->read(showInstanceMessage.size());
            socket->disconnectFromServer();
            if (message == showInstanceMessage)
                emit showInstanceRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, readMessage);
        readMessage();
    }
}

// Plain sockets: the sending process has no application object. The running instance may still be
// starting (lock taken, not yet listening), so a refused connection is retried for a while.
bool SingleInstance::sendShowInstance() const
{
    const std::string path = socketAddress();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(socketTimeoutMs);
    while (true) {
        ScopedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid())
            return false;
        timeval timeout {socketTimeoutMs / 1000, 0};
        setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return send(fd.get(), showInstanceMessage.constData(), showInstanceMessage.size(),
                        MSG_NOSIGNAL) == showInstanceMessage.size();
        const int err = errno;
        if ((err != ENOENT && err != ECONNREFUSED && err != EAGAIN) ||
            std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace platform
