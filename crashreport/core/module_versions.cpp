#include "crashreport/core/module_versions.h"

#include "crashreport/core/never_destroyed.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace crashtrap {

namespace {

std::mutex lock;
std::atomic<std::time_t> linkTime {0};
// Never destroyed: the leak report at the very end of the process names it.
std::string &programVersion()
{
    static NeverDestroyed<std::string> kept;
    return kept.get();
}

// Kept without the heap: the program names it after start-up, and the leak report must not find it.
char programCompany[256] = {};

// "1.2" gives "1.2.0.0"; anything but digits and dots, or more than four parts, gives "".
std::string fourParts(const std::string &version)
{
    if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos ||
        version.front() == '.' || version.back() == '.' || version.find("..") != std::string::npos)
        return {};
    std::string out = version;
    int parts = 1;
    for (char c : version)
        parts += c == '.';
    if (parts > 4)
        return {};
    for (; parts < 4; ++parts)
        out += ".0";
    return out == "0.0.0.0" ? std::string() : out;
}

} // namespace

void SetProgramVersion(const std::string &version)
{
    const std::lock_guard guard(lock);
    programVersion() = fourParts(version);
}

std::string ProgramVersion()
{
    const std::lock_guard guard(lock);
    return programVersion();
}

void SetProgramLinkTime(std::time_t linked)
{
    linkTime.store(linked);
}

std::time_t ProgramLinkTime()
{
    return linkTime.load();
}

void SetProgramCompany(const std::string &company)
{
    const std::lock_guard guard(lock);
    const std::size_t size = std::min(company.size(), sizeof programCompany - 1);
    std::copy_n(company.data(), size, programCompany);
    programCompany[size] = '\0';
}

std::string ProgramCompany()
{
    const std::lock_guard guard(lock);
    return programCompany;
}

std::string ModuleFileVersion(const std::string &fileName, const std::string &programFileName)
{
    std::error_code ec;
    const std::string real = std::filesystem::canonical(fileName, ec).string();
    if (!programFileName.empty() &&
        (fileName == programFileName || real == std::filesystem::canonical(programFileName, ec).string()))
        return ProgramVersion();
    const std::string name = std::filesystem::path(ec ? fileName : real).filename().string();
    const auto so = name.rfind(".so.");
    return so == std::string::npos ? std::string() : fourParts(name.substr(so + 4));
}

} // namespace crashtrap
