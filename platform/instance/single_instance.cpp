#include "platform/instance/single_instance.h"

#include "platform/diag/problem_log.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

const QByteArray showInstanceMessage = "SHOWINSTANCE\n";
constexpr int socketTimeoutMs = 2000;

} // namespace

std::string SingleInstance::runtimeFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && access(runtime, W_OK) == 0)
        return std::string(runtime) + "/";
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/";
}

SingleInstance::SingleInstance(const std::string &name, QObject *parent) : QObject(parent)
{
    const std::string base = runtimeFolder() + name + "-" + std::to_string(getuid());
    lockPath_ = base + ".lock";
    socketPath_ = base + ".sock";
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
    if (lockFd_ >= 0) {
        // Emptied while still held: a lock file that names no pid belongs to nobody.
        if (ftruncate(lockFd_, 0) != 0)
            logProblem("Cannot empty " + lockPath_);
        close(lockFd_);
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        logProblem("Cannot use the instance lock " + lockPath_ + ": " + std::strerror(errno));
        return Claim::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        if (err != EWOULDBLOCK) {
            logProblem("Cannot lock " + lockPath_ + ": " + std::strerror(err));
            return Claim::Failed;
        }
        if (!sendShowInstance())
            logProblem("The running instance did not take the show-instance message");
        return Claim::Other;
    }
    lockFd_ = fd;
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        logProblem("Cannot write " + lockPath_);
    if (QCoreApplication::instance())
        listen();
    return Claim::First;
}

void SingleInstance::listen()
{
    if (lockFd_ < 0 || server_)
        return;
    // We hold the lock, so a socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(socketPath_))) {
        logProblem("Cannot listen on " + socketPath_ + ": " + server_->errorString().toStdString());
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
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(socketTimeoutMs);
    while (true) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        timeval timeout {socketTimeoutMs / 1000, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            bool sent = send(fd, showInstanceMessage.constData(), showInstanceMessage.size(), MSG_NOSIGNAL) ==
                        showInstanceMessage.size();
            close(fd);
            return sent;
        }
        int err = errno;
        close(fd);
        if ((err != ENOENT && err != ECONNREFUSED && err != EAGAIN) ||
            std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace platform
