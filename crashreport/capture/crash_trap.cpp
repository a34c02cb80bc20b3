#include "crashreport/capture/crash_trap.h"

#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/exception_dispatch.h"
#include "crashreport/capture/freeze_thread.h"
#include "crashreport/capture/raise_capture.h"
#include "crashreport/capture/signal_capture.h"
#include "crashreport/capture/thread_block.h"
#include "crashreport/capture/thread_hooks.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/memory_reserve.h"
#include "crashreport/core/run_in_main_thread.h"
#include "crashreport/debuginfo/elf_sections.h"
#include "crashreport/delivery/send_report.h"
#include "crashreport/modules/ctdata_block.h"
#include "crashreport/os/loaded_modules.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace crashtrap {
namespace {

std::atomic<bool> initialising {true};
TCrashModuleOptionsEx *options = nullptr; // freed by CrashTrap.Done, never by exit

void switchWatchdog(bool run)
{
    if (run)
        StartFreezeThread(QtMainLoopProbe(), [] {
            const TCrashModuleOptionsEx *current = TCrashModuleOptionsEx::Current();
            return current ? std::max(1, current->Values().FreezeTimeout) : 60;
        });
    else
        StopFreezeThread();
}

} // namespace

bool ReadOwnOptions(TCrashModuleOptionsEx &into)
{
    // Both installers read it before main: the executable's file is opened once. Read at start, the
    // block stays the running program's own even after an update replaces the file.
    static const std::optional<std::string> block = [] {
        std::string data;
        return ElfSectionData(ExecutableFileName(), kCTDataSectionName, data) ? std::optional(data)
                                                                              : std::nullopt;
    }();
    TCTDataContents contents;
    return block && ReadSectionBlock(*block, into, contents, true, true, nullptr);
}

void InitExceptionLog()
{
    if (IsActive() || IsHelperProcess())
        return;
    auto own = std::make_unique<TCrashModuleOptionsEx>(ExecutableFileName());
    if (!ReadOwnOptions(*own) || own->Values().LogSwitch == 0)
        return;
    options = own.release();
    pthread_atfork(nullptr, nullptr, [] { ThreadBlock().ThreadId = 0; });
    RegisterMainThread();
    if (!StartExceptionThread())
        return;
    InstallSignalHandlers();
    InstallTerminateHandler();
    ReserveMemory();
    SetActive(true);
    MainThreadRunner().SetShuttingDown(false);
    TCrashModuleOptionsEx::SetFreezeWatchdogSwitch(switchWatchdog);
    TCrashModuleOptionsEx::SetCurrent(options);
    if (options->Values().FreezeDetection)
        switchWatchdog(true);
}

void DoneExceptionLog()
{
    if (!IsActive())
        return;
    StopFreezeThread();
    TCrashModuleOptionsEx::SetFreezeWatchdogSwitch(nullptr);
    TCrashModuleOptionsEx::SetCurrent(nullptr);
    SetActive(false);
    MainThreadRunner().SetShuttingDown(true);
    // A report still being made is finished first.
    while (WaitingCount() > 0) {
        const timespec step {0, 10000000};
        nanosleep(&step, nullptr);
    }
    RemoveTerminateHandler();
    RemoveSignalHandlers();
    StopExceptionThread();
    UnregisterMainThread();
    ReleaseMemoryReserve();
    delete options;
    options = nullptr;
}

void EnterMain()
{
    initialising = false;
    // Packages that the desktop's mail program had long enough to read, from earlier reports.
    if (options) // none in a crash helper
        PruneMailPackages(MailPackageFolder(options->LogFileName()));
}

bool StillInitialising()
{
    return initialising.load();
}

TCrashModuleOptionsEx *CrashTrapOptions()
{
    return IsActive() ? options : nullptr;
}

} // namespace crashtrap
