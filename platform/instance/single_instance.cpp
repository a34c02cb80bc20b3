#include "platform/instance/single_instance.h"

#include "platform/diag/problem_log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    // We hold the lock, so a socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(socketPath_))) {
        logProblem("Cannot listen on " + socketPath_ + ": " + server_->errorString().toStdString());
        return Claim::First;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Claim::First;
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

bool SingleInstance::sendShowInstance() const
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_));
    if (!socket.waitForConnected(socketTimeoutMs))
        return false;
    socket.write(showInstanceMessage);
    bool ok = socket.waitForBytesWritten(socketTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(socketTimeoutMs);
    return ok;
}

} // namespace platform
