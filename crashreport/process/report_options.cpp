#include "crashreport/process/report_options.h"

#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/os/loaded_modules.h"

#include <cstdlib>
#include <unistd.h>

namespace crashtrap {

std::unique_ptr<TCrashModuleOptions> CurrentReportOptions(const std::string &module)
{
    auto options = std::make_unique<TCrashModuleOptions>(module);
    if (TCrashModuleOptionsEx *current = TCrashModuleOptionsEx::Current()) {
        options->Assign(current);
        return options;
    }
    for (const LoadedModule &m : EnumerateLoadedModules())
        if (m.main)
            if (TCrashModuleInfo *info = CrashModulesList().GetModuleInfo(m.handle); info && info->options)
                options->Assign(info->options.get());
    return options;
}

std::string PrivateReportFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/crashtrap.XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace crashtrap
