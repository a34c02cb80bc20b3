#pragma once

// BuildBugReport: the whole text of one report, the one form in which a report is stored, shown, sent
// and handed to the helper process: the General part, CR LF, the call stacks, Modules, Processes, the
// Assembler header, CR LF, its listing, CR LF, and the CPU section. Every line ends with CR LF.
// Pure function over its input, any thread.

#include "crashreport/modules/crash_processes_list.h"
#include "crashreport/report/assembler_text.h"
#include "crashreport/report/cpu_text.h"
#include "crashreport/report/general_section.h"
#include "crashreport/report/report_tables.h"

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

namespace log_option {
constexpr unsigned kNewLogForNewVersion = 0x04;
constexpr unsigned kModulesAndProcesses = 0x10;
constexpr unsigned kAssemblerAndCpu = 0x20;
} // namespace log_option

struct TBugReportInput {
    TGeneralValues General;
    std::uint64_t ShowOptions = ~0ull;
    bool ActiveControlsShown = true;
    const TCrashStackList *Stack = nullptr;
    std::uint32_t StackKinds = 31;
    TThreadInfoFn Threads;
    std::vector<const TCrashModuleInfo *> Modules;
    std::vector<TCrashProcessInfo> Processes;
    unsigned LogOptions = 0x30;
    std::uint64_t ExceptionAddress = 0;
    TCpuRegisters Registers;
    const MemoryReader *Memory = nullptr; // null: no listing and no dumps
    TAddressInfoFn AddressInfo;
    TMessageTextFn Text;
};

struct TBugReport {
    std::string General; // up to its last item line, no line end
    std::string Text;
};

TBugReport BuildBugReport(const TBugReportInput &input);

// The exception's identity: CRC-16 of the Name, Module Name and Type texts and of the unit, class,
// procedure and line offset of every source-line entry of the first thread, as four upper-case
// hexadecimal digits. Addresses and absolute lines stay out, so a rebuilt program keeps its identities.
std::string ExceptionIdentity(const std::string &name, const std::string &moduleName, const std::string &type,
                              const TCrashStackList &stack);

} // namespace crashtrap
