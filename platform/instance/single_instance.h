#pragma once

// One running instance per user and name, in place of a named mutex plus a message posted to the
// running instance's window. The first process holds an exclusive lock on a lock file (which names
// its pid while it runs) and listens on a local socket beside it; a later process finds the lock
// held, sends the show-instance message over the socket and ends. The kernel drops the lock of a
// process that died, so nothing stale can block a start.
//
// Both live in one private folder of the user, decided by the environment alone so that every start
// meets the same one: $XDG_RUNTIME_DIR when it is set, else "ferlio-<uid>" in $TMPDIR (or /tmp),
// made with mode 0700. The folder must be the user's own and closed to everyone else, the lock file a
// regular file of the user's reached without a symbolic link; otherwise the claim is refused rather
// than run a second instance on the same files. The socket is reached through the folder's open
// descriptor, so a long folder path does not matter. The running instance reads at most the one
// message from a connection and closes it; one that sends nothing is closed after a while, and of
// more than kMaxConnections open at once the oldest makes room, so no peer can hold up the main
// thread or make the instance keep what it sends.
//
// claim() needs no application object, so a later process hands over and ends before it initialises
// any window system; the first process starts listening once its application object exists. Lives
// in the main thread; showInstanceRequested() is emitted there, later, never inside claim().

#include "platform/fs/scoped_fd.h"

#include <QObject>
#include <string>
#include <vector>

class QSocketNotifier;
struct sockaddr_un;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,   // this process is the instance; the lock is held until release() or destruction
        Other,   // another instance runs; it was asked to show itself
        Refused, // refusal() says why: the program must not run
    };
    struct Refusal {
        enum class Kind {
            None,
            UnsafePlace, // the folder or the lock file cannot be used safely
            NoAnswer,    // an instance holds the lock but did not take the message
        };
        Kind kind = Kind::None;
        std::string path;   // the folder or file concerned
        std::string reason; // in English, for the log and the message
    };

    // name: a stable identifier, safe as part of a file name.
    explicit SingleInstance(const std::string &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // For First, listening starts at once when the application object exists, else with listen().
    Claim claim();
    const Refusal &refusal() const { return refusal_; }
    // After a First claim and once the application object exists: takes show-instance messages.
    void listen();
    // Stops taking messages (before the application object goes); the lock stays held.
    void stopListening();
    // Stops taking messages and gives the lock up: the next start becomes the instance.
    void release();

    // The folder that holds the lock file and the socket, with a trailing '/'.
    static std::string runtimeFolder();
    // How long a connection may stay without sending the message.
    static constexpr int kIdleConnectionMs = 2000;
    // How many connections are kept open at once.
    static constexpr int kMaxConnections = 16;

signals:
    void showInstanceRequested();

private:
    class Connection;

    Claim refuse(Refusal::Kind kind, const std::string &path, const std::string &reason);
    // The reason the folder cannot be used, "" when it is open in folderFd_.
    std::string openFolder();
    void acceptConnections();
    // Pauses taking connections for a while: accept() keeps failing (no descriptors left).
    void pauseAccepting(int error);
    void forget(Connection *connection);
    bool sendShowInstance() const;
    // The socket's address through the folder's descriptor; false, with a log line, when the name
    // is too long for a local socket.
    bool socketAddress(sockaddr_un &address) const;

    std::string folder_;
    std::string lockName_;
    std::string socketName_;
    ScopedFd folderFd_;
    ScopedFd lockFd_;
    ScopedFd listenFd_;
    QSocketNotifier *listener_ = nullptr;
    std::vector<Connection *> connections_; // oldest first; children of this object
    Refusal refusal_;
};

} // namespace platform
