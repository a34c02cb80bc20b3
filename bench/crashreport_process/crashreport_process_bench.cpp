// From the fault to the report file written (no dialog, no delivery) in a process with 50 threads and
// 100 loaded modules: the failing thread's call stack, every other thread's context and stack, the
// module and process lists, the report text and the report log. With a display, the screenshot
// (captured and written as PNG) is timed on top. The peer is gdb attaching and printing the backtraces
// of all threads of this process.

#include "crashreport/core/crash_module_options.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/modules/crash_processes_list.h"
#include "crashreport/os/safe_memory.h"
#include "crashreport/os/thread_stack.h"
#include "crashreport/process/exception_processing.h"
#include "crashreport/report/screenshot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace crashtrap;
using Clock = std::chrono::steady_clock;

std::mutex lock;
std::condition_variable wake;
bool stop = false;
std::vector<pid_t> tids;

[[gnu::noinline]] void parked()
{
    {
        std::lock_guard guard(lock);
        tids.push_back(CurrentThreadId());
    }
    std::unique_lock guard(lock);
    wake.wait(guard, [] { return stop; });
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

[[gnu::noinline]] double faultToReport(const std::string &log, bool screenshot)
{
    const auto start = Clock::now();
    const ProcessMemory memory;
    TCaughtException e;
    e.ClassNames = {"EAccessViolation", "EExternal", "Exception"};
    e.Message = "Access violation at address 0000000000000000. Read of address 0000000000000000";
    e.ModuleFileName = "/proc/self/exe";
    e.StartTime = e.ExceptionTime = std::time(nullptr);
    TStackWalkRequest self;
    self.stackStart = CurrentStackPointer();
    self.stackTop = CurrentStackTop();
    self.framePointer = reinterpret_cast<std::uint64_t>(__builtin_frame_address(0));
    self.threadFlag = 1;
    self.threadId = static_cast<std::uint32_t>(CurrentThreadId());
    self.exceptionAddress = reinterpret_cast<std::uint64_t>(&faultToReport);
    e.Address = *self.exceptionAddress;
    e.Stack = GetCallStack(self, memory);
    Clock::duration suspended {};
    for (pid_t tid : tids) {
        ThreadContext context;
        const auto before = Clock::now();
        const bool taken = SuspendThreadContext(tid, context);
        suspended += Clock::now() - before;
        if (!taken)
            continue;
        TStackWalkRequest other;
        other.stackStart = context.sp;
        other.stackTop = memory.RangeEnd(context.sp);
        other.framePointer = context.fp;
        other.threadFlag = 1;
        other.threadId = static_cast<std::uint32_t>(tid);
        WalkStack(e.Stack, other, memory);
        ResumeThreadContext();
    }
    const auto stacks = Clock::now();
    CrashModulesList().RefreshModules();
    const auto modules = Clock::now();
    CrashProcessesList().RefreshProcesses();
    const auto processes = Clock::now();
    if (std::getenv("BENCH_PHASES"))
        std::printf("contexts %.1f, stacks %.1f, modules %.1f, processes %.1f ms\n", ms(suspended),
                    ms(stacks - start), ms(modules - stacks), ms(processes - modules));
    TCrashModuleOptions options("/proc/self/exe");
    options.Set(&TCrashOptionsRecord::ErrorsToSave, 1);
    TExceptionProcessor processor(options, log);
    if (processor.Process(e).FailedStep != 0)
        std::fprintf(stderr, "processing failed\n");
    if (screenshot) {
        TScreenshotRequest request;
        request.SendOptions = 0x10;
        request.AtException = RecordExceptionScreenState();
        if (CaptureScreenshot(request))
            AfterScreenshot(fs::path(log).parent_path() / "Screenshot.png");
        FreeScreenshot();
    }
    return ms(Clock::now() - start);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    char pattern[] = "/tmp/crashreport_process_bench.XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    std::vector<void *> handles;
    for (int i = 0; i < 100; ++i) {
        const fs::path copy = dir / ("libbench_module_" + std::to_string(i) + ".so");
        fs::copy_file(BENCH_MODULE, copy);
        if (void *h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL))
            handles.push_back(h);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 49; ++i)
        threads.emplace_back(parked);
    for (;;) {
        std::lock_guard guard(lock);
        if (tids.size() == threads.size())
            break;
    }
    CrashModulesList().RefreshModules();
    std::printf("threads: %zu, modules loaded: %zu\n", threads.size() + 1, CrashModulesList().Items().size());

    const std::string log = (dir / "Ferlio.elf").string();
    std::vector<double> plain, withShot;
    for (int i = 0; i < 9; ++i)
        plain.push_back(faultToReport(log, false));
    const bool display = std::getenv("DISPLAY") != nullptr;
    if (display)
        for (int i = 0; i < 9; ++i)
            withShot.push_back(faultToReport(log, true));
    std::printf("fault to report file (median of 9): %.1f ms (target < 300 ms)\n", median(plain));
    if (display)
        std::printf("with the screenshot (median of 9): %.1f ms (target < 1000 ms)\n", median(withShot));

    if (std::system("command -v gdb >/dev/null 2>&1") == 0) {
        const auto start = Clock::now();
        const std::string command =
            "gdb -nx -batch -p " + std::to_string(getpid()) + " -ex 'thread apply all bt' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            const double peer = ms(Clock::now() - start);
            std::printf("peer gdb, backtraces of all threads from outside: %.1f ms (ours %.2fx faster)\n",
                        peer, peer / median(plain));
        }
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    wake.notify_all();
    for (std::thread &t : threads)
        t.join();
    fs::remove_all(dir);
}
