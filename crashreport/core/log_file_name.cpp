/*
 * Builds the path of a module's log file from the module name and the configured output path, and
 * asks for the folder to be created when it is missing. The extension is settled first, then the
 * folder, and the computer name goes in last. The file itself is not opened or created here.
 */
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/settings_files.h"
#include "crashreport/core/system_services.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/core/variables.h"

namespace crashtrap {

namespace {

std::string withExtension(const std::string &name, std::string_view extension)
{
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "/opt/app.d/tool" has no extension and gets
    // one added.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? name.substr(0, dot) : name) + std::string(extension);
}

// Characters that file names may not hold on every system a report may be sent to.
std::string fileSafe(std::string text)
{
    for (char &c : text)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    return text;
}

} // namespace

std::string TCrashModuleOptions::LogFileName(const std::string &moduleFileName) const
{
    std::string module = moduleFileName;
    if (module.empty()) {
        module = moduleName_;
        const std::string base = withExtension(module, "");
        // "App.vshost.exe" becomes "App.exe" here and "App.elf" below.
        if (base.size() > 7 && base.compare(base.size() - 7, 7, ".vshost") == 0)
            module = base.substr(0, base.size() - 7) + module.substr(base.size());
    }
    module = withExtension(module, ".elf");

    std::string name;
    const std::string output = record_.OutputPath;
    // A path that ends in ".elf", whatever its letter case, names the file itself; otherwise it is
    // a folder, and an empty one means the module's own folder.
    if (LowerCase(output).ends_with(".elf")) {
        name = ExpandVariables(output);
    } else {
        const auto slash = module.rfind('/');
        const std::string title = slash == std::string::npos ? module : module.substr(slash + 1);
        const std::string folder = output.empty()
                                       ? (slash == std::string::npos ? "" : module.substr(0, slash + 1))
                                       : IncludeTrailingSlash(ExpandVariables(output));
        name = folder + title;
    }
    const auto slash = name.rfind('/');
    if (slash != std::string::npos && slash > 0 && !DirectoryExists(name.substr(0, slash)))
        ForceFolders(name.substr(0, slash));

    // The name goes before the extension: "logs/App.elf" becomes "logs/App_HOST.elf".
    if (record_.LogOptions & kLogOptionComputerName) {
        const std::string base = withExtension(name, "");
        name = base + "_" + fileSafe(HostComputerName()) + name.substr(base.size());
    }
    return name;
}

} // namespace crashtrap
