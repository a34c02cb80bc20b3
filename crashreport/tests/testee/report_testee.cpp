// A program that fails on purpose for the end-to-end report tests: "report_testee crash <folder>"
// processes a caught std::runtime_error thrown in nested functions, with options taken from the
// environment (TESTEE_DIALOG, TESTEE_SMTP_PORT, TESTEE_RESTART, TESTEE_FILTER: a filter's dialog choice); the
// report log is <folder>/Ferlio.elf. Started again by a restart, it writes <folder>/restarted and ends.
// Started with the helper argument, it is the crash helper.

#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/exception_info.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/os/safe_memory.h"
#include "crashreport/os/thread_stack.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace crashtrap;

std::string folder;
TCrashModuleOptionsEx *options = nullptr;

int env(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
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
        options->Set(&TCrashOptionsRecord::SendOptions, std::uint16_t(0x10));
    }
    if (env("TESTEE_RESTART", 0))
        options->Filters().Add({1, "std::runtime_error", "", 2, 0, 0, 2});
    if (const int choice = env("TESTEE_FILTER", -1); choice >= 0)
        options->Filters().Add({1, "std::runtime_error", "Playback stopped: %_ExceptMsg%", 2,
                                static_cast<std::uint8_t>(choice), 0, 0});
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
    std::printf("processed %d\n", ProcessException(info));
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
    try {
        playChannel(3);
    } catch (const std::exception &error) {
        std::ofstream(folder + "/crashed") << "1\n";
        report(error);
    }
    return 0;
}
