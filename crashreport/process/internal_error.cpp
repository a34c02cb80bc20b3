#include "crashreport/process/internal_error.h"

#include "crashreport/core/system_texts.h"
#include "crashreport/os/safe_memory.h"
#include "crashreport/stack/crash_stack.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string_view>

namespace crashtrap {
namespace {

bool tracerAttached()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("TracerPid:"))
            return line.find_first_not_of(" \t0", 10) != std::string::npos;
    return false;
}

std::string codeBytes(std::uint64_t address, const MemoryReader *memory)
{
    unsigned char bytes[32];
    if (!memory || address == 0 || !memory->Read(address, bytes, sizeof bytes))
        return {};
    std::string out;
    for (unsigned char b : bytes) {
        char text[5];
        std::snprintf(text, sizeof text, "$%02X", b);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

std::string messageOf(const TInternalErrorFacts &facts)
{
    return facts.Message.empty() ? "General internal error." : facts.Message;
}

} // namespace

std::string InternalErrorDump(const TInternalErrorFacts &facts, const MemoryReader *memory)
{
    return "Version   : 7.0.0\r\nDate      : " + InternetDate(std::time(nullptr)) +
           "\r\nOS        : " + OperatingSystemName() + "\r\nRAD       : GCC " __VERSION__ +
           "\r\nDump      : " + codeBytes(facts.Address, memory) + "\r\nSection   : " + facts.Section +
           "\r\nLastExcept: " + facts.LastExceptionClass +
           "\r\nAddress   : " + (facts.Address ? FormatAddress(facts.Address) : std::string()) +
           "\r\nException : " + facts.ExceptionClass + "\r\nMessage   : " + messageOf(facts) +
           "\r\nCall Stack: " + FormatStackForInternalError();
}

bool InternalError(const TInternalErrorFacts &facts, const TInternalErrorEnvironment &env)
{
    if (facts.Abort || !(env.DebuggerAttached ? env.DebuggerAttached() : tracerAttached()))
        return false;
    char address[20];
    std::snprintf(address, sizeof address, "%016llX", static_cast<unsigned long long>(facts.Address));
    const std::string line = "[ERROR] - Section: " + facts.Section + " - Address: " + address +
                             " - Message: \"" + messageOf(facts) + "\"";
    if (env.DebugOutput)
        env.DebugOutput(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    if (!env.ProgramFileName.empty()) {
        std::ofstream dump(env.ProgramFileName + "_CrashTrap.log", std::ios::binary | std::ios::trunc);
        dump << InternalErrorDump(facts, env.Memory);
    }
    return true;
}

} // namespace crashtrap
