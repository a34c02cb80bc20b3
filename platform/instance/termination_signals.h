#pragma once

// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, the end of the terminal or the desktop session) turned
// into a Qt signal, so that the program ends through its own shut-down and saves. The handler only
// writes the signal's number into a pipe whose other end a QSocketNotifier watches; the Qt signal
// comes later, in the thread that made the object. A second signal while the shut-down runs ends
// the process as it would without this object, but never inside a TerminationGuard: there it waits
// until the last guard ends. One object at a time; the previous handlers come back on destruction.

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *notifier_ = nullptr;
    struct sigaction previous_[3] {};
    bool installed_ = false;
};

// A stretch of work that a second termination signal must not cut (the moves of an install): while
// one lives on any thread, such a signal is held back and ends the process when the last guard
// ends. Guards nest.
class TerminationGuard {
public:
    TerminationGuard();
    ~TerminationGuard();
    TerminationGuard(const TerminationGuard &) = delete;
    TerminationGuard &operator=(const TerminationGuard &) = delete;
};

} // namespace platform
