// A stand-in for exception processing until the real one lands: it stores a short report (the
// exception's items and the faulting thread's call stack, in the report layout) in the module's
// report log and shows no dialog. Processing replaces this file with its own ProcessException and
// CrashHelperMain.

#include "crashreport/capture/crash_helper.h"
#include "crashreport/capture/exception_info.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/report/log_file.h"

#include <algorithm>
#include <cstdio>

namespace crashtrap {
namespace {

std::string hex16(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TCrashStackList callStack(const TExceptionInfo &info)
{
    if (info.CallStack)
        return *info.CallStack;
    TCrashStackList list;
    if (info.RaiseFrames.Count > 0) {
        for (int i = 0; i < info.RaiseFrames.Count; ++i) {
            TCrashStackEntry entry;
            GetAddressInfo(info.RaiseFrames.Address[static_cast<std::size_t>(i)], info.ThreadId, entry,
                           i == 0 ? 1 : 0, 1);
            list.push_back(std::move(entry));
        }
        return list;
    }
    if (!info.Memory)
        return list;
    TStackWalkRequest request;
    request.exceptionAddress = info.Address;
    request.stackStart = info.StackPosition;
    request.stackTop = info.StackTop;
    request.framePointer = info.FramePointer;
    request.threadId = info.ThreadId;
    request.threadFlag = 1;
    WalkStack(list, request, *info.Memory);
    return list;
}

std::string row(const std::vector<std::string> &values, const std::vector<std::size_t> &widths)
{
    std::string out = "|";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += values[i] + std::string(widths[i] - std::min(widths[i], values[i].size()), ' ') + "|";
    return out + "\r\n";
}

std::string stackText(const TCrashStackList &list)
{
    const std::vector<std::string> titles {"Address", "Module", "Unit", "Class", "Procedure/Method", "Line"};
    std::vector<std::vector<std::string>> rows;
    for (const TCrashStackEntry &e : list) {
        if (e.kind < 2)
            continue;
        rows.push_back({hex16(e.address), baseName(e.moduleFileName), e.unitName, e.className,
                        e.procedureName,
                        e.line ? std::to_string(e.line) + "[" + std::to_string(e.lineOffset) + "]" : ""});
    }
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < titles.size(); ++c) {
        std::size_t w = titles[c].size();
        for (const auto &r : rows)
            w = std::max(w, r[c].size());
        widths.push_back(w);
    }
    std::size_t sum = 0;
    for (std::size_t w : widths)
        sum += w;
    const std::string dashes(sum + 7, '-');
    std::string out = "Call Stack Information:\r\n" + dashes + "\r\n" + row(titles, widths) + dashes + "\r\n";
    for (const auto &r : rows)
        out += row(r, widths);
    return out + dashes + "\r\n\r\n";
}

} // namespace

std::uint8_t ProcessException(const TExceptionInfo &info)
{
    std::string module = info.ModuleFileName;
    for (const LoadedModule &m : EnumerateLoadedModules())
        if (m.main) {
            CrashModulesList().GetModuleInfo(m.handle); // reads its configuration block once
            if (module.empty())
                module = m.fileName;
        }
    const TCrashStackList stack = callStack(info);
    std::string report = "CrashTrap 7.0.0\r\n\r\nException:\r\n----------\r\n";
    report += "  2.2 Address     : " + hex16(info.Address) + "\r\n";
    report += "  2.5 Type        : " + info.ClassName + "\r\n";
    report += "  2.6 Message     : " + info.Message + "\r\n";
    report += "  2.8 Thread ID   : " + std::to_string(info.ThreadId) + "\r\n\r\n";
    report += stackText(stack);
    try {
        TCrashModuleOptions options(module);
        for (const auto &m : CrashModulesList().Items())
            if (m->main && m->options)
                options.Assign(m->options.get());
        TLogFile log(options.LogFileName(module), false);
        log.Add(report, options.Values().ErrorsToSave);
        log.Save();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "CrashTrap: the report could not be stored: %s\n", error.what());
        return 1;
    }
    return 0;
}

int CrashHelperMain(const std::string &handOverFile)
{
    THelperHandOver handOver;
    return ReadHelperHandOver(handOverFile, handOver) ? kHelperContinue : kHelperFailed;
}

} // namespace crashtrap
