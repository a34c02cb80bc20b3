/*
 * The handler and the object share only the pipe and the file-level variables, since a signal
 * handler cannot be handed an object. The first signal sets requested and travels from onSignal
 * through the pipe to readPipe, which emits it. A later one either ends the process in endBy or
 * leaves its number in heldSignal, which the last TerminationGuard picks up. The constructor
 * resets this state, so the count of signals starts anew with each object that gets its pipe.
 */
#include "platform/instance/termination_signals.h"

#include "platform/diag/problem_log.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end is read by the handler; -1 while no object exists.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;
// Shared with the handler, which may run on any thread.
std::atomic<int> guards {0};
std::atomic<int> heldSignal {0};
std::atomic<bool> requested {false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// As without a handler: the default action of the signal.
void endBy(int number)
{
    // Raised from onSignal, the signal stays blocked until the handler returns and ends the
    // process then; raised from a guard's destructor, it acts before raise returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    ::raise(number);
}

void onSignal(int number)
{
    const int savedErrno = errno;
    if (!requested.exchange(true)) {
        const unsigned char byte = static_cast<unsigned char>(number);
        if (writeEnd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
        }
    } else if (guards.load() > 0) {
        // Stored before guards is read again, while the guard's destructor lowers guards before it
        // reads heldSignal. In whatever order the two meet, one of them finds the number, and the
        // exchange lets just one act on it.
        heldSignal.store(number);
        // The last guard may have ended meanwhile and missed it.
        if (guards.load() == 0 && heldSignal.exchange(0) != 0)
            endBy(number);
    } else {
        endBy(number);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    int fds[2];
    // Non-blocking, so that the handler can never hang in its write.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        logProblem(std::string("Cannot make the signal pipe: ") + std::strerror(errno));
        return;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    // Cleared before the handlers go in, or a signal that comes at once could count as the second.
    requested = false;
    heldSignal = 0;
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous_[i]);
    installed_ = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!installed_)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    // The notifier has to go before the descriptor it watches is closed.
    delete notifier_;
    const int write = writeEnd;
    writeEnd = -1;
    ::close(write);
    ::close(readEnd);
    readEnd = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[16];
    const ssize_t got = ::read(readEnd, numbers, sizeof numbers);
    // A failed read gives -1, and the loop does not run.
    for (ssize_t i = 0; i < got; ++i)
        emit terminationRequested(numbers[i]);
}

TerminationGuard::TerminationGuard()
{
    guards.fetch_add(1);
}

TerminationGuard::~TerminationGuard()
{
    if (guards.fetch_sub(1) == 1) {
        if (const int number = heldSignal.exchange(0); number != 0)
            endBy(number);
    }
}

} // namespace platform
