#include "platform/instance/single_instance.h"

#include "platform/diag/problem_log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <cstdlib>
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
}

SingleInstance::Claim SingleInstance::claim()
{
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(lockPath_));
    // Only a dead owner makes the lock stale, never its age.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            lock_.reset();
            if (!sendShowInstance())
                logProblem("The running instance did not take the show-instance message");
            return Claim::Other;
        }
        logProblem("Cannot use the instance lock " + lockPath_);
        lock_.reset();
        return Claim::Failed;
    }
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
