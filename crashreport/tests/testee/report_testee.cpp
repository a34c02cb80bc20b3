// A program that fails on purpose for the end-to-end report tests: "report_testee crash <folder>"
// processes a caught std::runtime_error thrown in nested functions, with options taken from the
// environment (TESTEE_DIALOG, TESTEE_SMTP_PORT, TESTEE_RESTART, TESTEE_FILTER: a filter's dialog choice,
// TESTEE_HANDLER: a filter's handler, TESTEE_BEHAVIOUR: the behaviour options, TESTEE_CONSOLE=1: a
// console program, TESTEE_OUTPUT: the output kind, TESTEE_SEND_OPTIONS) and prints the result; the
// report log is <folder>/Ferlio.elf. Started again by a restart, it writes <folder>/restarted and ends.
// Started with the helper argument, it is the crash helper.

#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/exception_info.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/program_kind.h"
#include "crashreport/os/safe_memory.h"
#include "crashreport/os/thread_stack.h"
#include "crashreport/process/crash_trap_events.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <time.h>

namespace {

using namespace crashtrap;

std::string folder;
TCrashModuleOptionsEx *options = nullptr;

int env(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? static_cast<int>(std::strtol(v, nullptr, 0)) : fallback;
}

void configure()
{
    options = new TCrashModuleOptionsEx("/proc/self/exe");
    options->Set(&TCrashOptionsRecord::OutputPath, folder + "/Ferlio.elf");
    options->Set(&TCrashOptionsRecord::LogOptions, std::uint8_t(0x31));
    options->Set(&TCrashOptionsRecord::DialogType, std::uint8_t(env("TESTEE_DIALOG", 0)));
    options->Set(&TCrashOptionsRecord::AutoCloseSeconds, env("TESTEE_NO_AUTO_CLOSE", 0) ? 0 : 1);
    if (const int port = env("TESTEE_SMTP_PORT", 0)) {
        options->Set(&TCrashOptionsRecord::EmailSendMode, std::uint8_t(2));
        options->Set(&TCrashOptionsRecord::SmtpHost, std::string("127.0.0.1"));
        options->Set(&TCrashOptionsRecord::SmtpPort, std::uint16_t(port));
        options->Set(&TCrashOptionsRecord::EmailAddresses, std::string("crash@example.test"));
        options->Set(&TCrashOptionsRecord::EmailSubject, std::string("Ferlio crash"));
        options->Set(&TCrashOptionsRecord::SendOptions,
                     static_cast<std::uint16_t>(env("TESTEE_SEND_OPTIONS", 0x10)));
    }
    if (env("TESTEE_RESTART", 0))
        options->Filters().Add({1, "std::runtime_error", "", 2, 0, 0, 2});
    if (const int choice = env("TESTEE_FILTER", -1); choice >= 0)
        options->Filters().Add({1, "std::runtime_error", "Playback stopped: %_ExceptMsg%", 2,
                                static_cast<std::uint8_t>(choice), 0, 0});
    SetConsoleProgram(env("TESTEE_CONSOLE", 0) != 0);
    if (const int behaviour = env("TESTEE_BEHAVIOUR", 0))
        options->Set(&TCrashOptionsRecord::BehaviourOptions, static_cast<std::uint16_t>(behaviour));
    if (const int handler = env("TESTEE_HANDLER", -1); handler >= 0)
        options->Filters().Add({1, "std::runtime_error", "", static_cast<std::uint8_t>(handler), 0, 0, 0});
    TCrashModuleOptionsEx::SetCurrent(options);
}

[[gnu::noinline]] void report(const std::exception &error)
{
    TExceptionInfo info;
    info.Kind = TExceptionKind::CppThrow;
    info.ClassName = "std::runtime_error";
    info.Message = error.what();
    info.Address = reinterpret_cast<std::uint64_t>(&report);
    info.ThreadId = static_cast<std::uint32_t>(CurrentThreadId());
    info.MainThread = true;
    const ProcessMemory memory;
    info.Memory = &memory;
    info.StackPosition = CurrentStackPointer();
    info.StackTop = CurrentStackTop();
    info.FramePointer = reinterpret_cast<std::uint64_t>(__builtin_frame_address(0));
    info.ApplicationTitle = "Ferlio";
    info.OutputKind = static_cast<std::uint8_t>(env("TESTEE_OUTPUT", 0));
    std::printf("processed %d\n", ProcessException(info));
    std::fflush(stdout);
}

// TESTEE_WORKER=1: a busy thread, not created through the reporter, runs beside the failure; the
// notify handler prints whether it is held ("worker S") or runs ("worker R"), TESTEE_VETO=1 vetoes
// the report, and after processing "worker resumed" shows that it runs again.
std::atomic<pid_t> worker {0};
std::atomic<unsigned long> workerTurns {0};

char stateOf(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

void nap()
{
    const timespec step {0, 1000000};
    nanosleep(&step, nullptr);
}

void startWorker()
{
    std::thread([] {
        worker = CurrentThreadId();
        for (;;)
            ++workerTurns;
    }).detach();
    while (worker.load() == 0)
        nap();
    static int owner;
    CrashTrapEvents().ExceptionNotify.Register(&owner, [](const TExceptionInfo *, bool &go) {
        // A held thread is seen waiting within moments; a running one never is.
        for (int i = 0; i < 2000 && stateOf(worker) != 'S'; ++i)
            nap();
        std::printf("worker %c\n", stateOf(worker));
        go = env("TESTEE_VETO", 0) == 0;
    });
}

void waitForWorker()
{
    const unsigned long before = workerTurns.load();
    while (workerTurns.load() == before)
        nap();
    std::printf("worker resumed\n");
}

[[gnu::noinline]] void playChannel(int depth)
{
    if (depth == 0)
        throw std::runtime_error("The stream could not be opened");
    playChannel(depth - 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::string handOver = HelperHandOverFile(argc, argv); !handOver.empty()) {
        folder = std::filesystem::path(std::getenv("TESTEE_FOLDER")).string();
        configure();
        return CrashHelperMain(handOver);
    }
    if (argc < 3)
        return 2;
    folder = argv[2];
    if (std::filesystem::exists(folder + "/crashed")) {
        std::ofstream(folder + "/restarted") << "restarted\n";
        return 0;
    }
    configure();
    if (env("TESTEE_WORKER", 0))
        startWorker();
    try {
        playChannel(3);
    } catch (const std::exception &error) {
        std::ofstream(folder + "/crashed") << "1\n";
        report(error);
    }
    if (worker.load() != 0)
        waitForWorker();
    return 0;
}
