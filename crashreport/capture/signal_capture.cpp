#include "crashreport/capture/signal_capture.h"

#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/thread_block.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>

namespace crashtrap {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount];
bool installed = false;

int indexOf(int signal)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal)
            return i;
    return -1;
}

void fillContext(const ucontext_t *uc, TCpuContext &c)
{
    const greg_t *g = uc->uc_mcontext.gregs;
    c.rax = static_cast<std::uint64_t>(g[REG_RAX]);
    c.rbx = static_cast<std::uint64_t>(g[REG_RBX]);
    c.rcx = static_cast<std::uint64_t>(g[REG_RCX]);
    c.rdx = static_cast<std::uint64_t>(g[REG_RDX]);
    c.rsi = static_cast<std::uint64_t>(g[REG_RSI]);
    c.rdi = static_cast<std::uint64_t>(g[REG_RDI]);
    c.rbp = static_cast<std::uint64_t>(g[REG_RBP]);
    c.rsp = static_cast<std::uint64_t>(g[REG_RSP]);
    c.r8 = static_cast<std::uint64_t>(g[REG_R8]);
    c.r9 = static_cast<std::uint64_t>(g[REG_R9]);
    c.r10 = static_cast<std::uint64_t>(g[REG_R10]);
    c.r11 = static_cast<std::uint64_t>(g[REG_R11]);
    c.r12 = static_cast<std::uint64_t>(g[REG_R12]);
    c.r13 = static_cast<std::uint64_t>(g[REG_R13]);
    c.r14 = static_cast<std::uint64_t>(g[REG_R14]);
    c.r15 = static_cast<std::uint64_t>(g[REG_R15]);
    c.rip = static_cast<std::uint64_t>(g[REG_RIP]);
    c.rflags = static_cast<std::uint64_t>(g[REG_EFL]);
    c.Valid = true;
}

// Hands the signal on: to the earlier handler when there was one, else to the default action.
void passOn(int signal, siginfo_t *info, void *context)
{
    const int i = indexOf(signal);
    const struct sigaction &before = previous[i];
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) {
            before.sa_sigaction(signal, info, context);
            return;
        }
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler) {
        before.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A fault repeats when the instruction runs again; a sent signal is sent once more. Either way it
    // arrives with the default action once this handler returns.
    if (info->si_code <= 0 || signal == SIGABRT)
        syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signal);
}

void faultHandler(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    TThreadBlock &block = ThreadBlock();
    const auto *uc = static_cast<const ucontext_t *>(context);
    // The abort of a terminate that processing handed on to the runtime's own ending is that ending.
    if (IsActive() && !block.Dispatching && !(signal == SIGABRT && block.InTerminate)) {
        TCaptureRequest request;
        request.Kind = TExceptionKind::Signal;
        request.InSignalHandler = true;
        request.Signal = signal;
        request.SignalCode = info->si_code;
        request.FaultAddress = reinterpret_cast<std::uint64_t>(info->si_addr);
        request.WriteAccess = signal == SIGSEGV && (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        fillContext(uc, request.Context);
        request.Address = request.Context.rip;
        request.ThreadId = CurrentTid();
        request.StackPosition = request.Context.rsp;
        request.StackTop = block.StackTop;
        request.FramePointer = request.Context.rbp;
        DispatchException(request);
        // The last thread with a fault ends the process, after the others were reported.
        const timespec step {0, 10000000};
        while (WaitingCount() > 0)
            nanosleep(&step, nullptr);
    }
    passOn(signal, info, context);
    errno = savedErrno;
}

} // namespace

void InstallSignalHandlers()
{
    if (installed)
        return;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = faultHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, &previous[i]);
    }
    installed = true;
}

void RemoveSignalHandlers()
{
    if (!installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
    installed = false;
}

void SetAlternateStack(void *memory, std::size_t size)
{
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = size;
    sigaltstack(&stack, nullptr);
}

void ClearAlternateStack()
{
    stack_t stack {};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
}

} // namespace crashtrap
