#pragma once

// One running instance per user and name, in place of a named mutex plus a message posted to the
// running instance's window. The first process holds an exclusive lock on a lock file (which names
// its pid while it runs) and listens on a local socket beside it, both in $XDG_RUNTIME_DIR (the
// system's temporary folder when unset); a later process finds the lock held, sends the
// show-instance message over the socket and ends. The kernel drops the lock of a process that
// died, so nothing stale can block a start. claim() needs no application object, so a later
// process hands over and ends before it initialises any window system; the first process starts
// listening once its application object exists. Lives in the main thread; showInstanceRequested()
// is emitted there, later, never inside claim().

#include <QObject>
#include <string>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,  // this process is the instance; the lock is held until destruction
        Other,  // another instance runs; it was asked to show itself
        Failed, // the lock could not be used: the program runs unguarded, with a log line
    };

    // name: a stable identifier, safe as part of a file name.
    explicit SingleInstance(const std::string &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // For First, listening starts at once when the application object exists, else with listen().
    Claim claim();
    // After a First claim and once the application object exists: takes show-instance messages.
    void listen();
    // Stops taking messages (before the application object goes); the lock stays held.
    void stopListening();

    // The folder that holds the lock file and the socket.
    static std::string runtimeFolder();

signals:
    void showInstanceRequested();

private:
    void acceptConnections();
    bool sendShowInstance() const;

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
};

} // namespace platform
