#include "crashreport/report/bug_report.h"

#include "crashreport/codec/crc16.h"
#include "crashreport/modules/crash_processes_list.h"
#include "crashreport/os/safe_memory.h"

namespace crashtrap {

namespace {

class NoMemory : public MemoryReader {
public:
    bool Readable(std::uint64_t, std::size_t) const override { return false; }
    bool Read(std::uint64_t, void *, std::size_t) const override { return false; }
};

} // namespace

TBugReport BuildBugReport(const TBugReportInput &in)
{
    const NoMemory none;
    const MemoryReader &memory = in.Memory ? *in.Memory : none;
    const TCrashStackList empty;
    const bool tables = (in.LogOptions & log_option::kModulesAndProcesses) != 0;
    const bool code = (in.LogOptions & log_option::kAssemblerAndCpu) != 0;

    TBugReport report;
    report.General = BuildGeneralSection(in.General, in.ShowOptions, in.Text, in.ActiveControlsShown);
    const std::string listing = code && in.AddressInfo
                                    ? AssemblerListing(in.ExceptionAddress, memory, in.AddressInfo)
                                    : std::string();
    report.Text = report.General + "\r\n" +
                  CallStackToText(in.Stack ? *in.Stack : empty, in.StackKinds, in.Threads, in.Text) +
                  ModulesToText(in.Modules, tables, in.Text) +
                  ProcessesToText(in.Processes, tables, in.Text) + AssemblerHeader(in.Text(14), listing) +
                  "\r\n" + listing + "\r\n" +
                  CpuToText(in.Registers, memory, code, in.Text(141), in.Text(142), in.Text(143));
    return report;
}

std::string ExceptionIdentity(const std::string &name, const std::string &moduleName, const std::string &type,
                              const TCrashStackList &stack)
{
    std::string text = name + moduleName + type;
    for (const TCrashStackEntry &e : stack)
        if (e.kind == 4 && e.threadId == stack.front().threadId && e.threadFlag == stack.front().threadFlag)
            text += e.unitName + e.className + e.procedureName + std::to_string(e.lineOffset);
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", CRC16(text));
    return buffer;
}

} // namespace crashtrap
