#pragma once

// The General part of a report: "CrashTrap 7.0.0", a blank line, then the numbered items in seven
// groups. Every item keeps its number when hidden by its show-option bit, so "2.7" is always the ID.
// Pure functions, any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace crashtrap {

// The items in report order (group by group); the value of each is given by the caller.
enum class TGeneralItem : int {
    StartDate,
    NameDescription,
    VersionNumber,
    Parameters,
    CompilationDate,
    UpTime,
    Date,
    Address,
    ModuleName,
    ModuleVersion,
    Type,
    Message,
    Id,
    Count,
    Status,
    Note,
    UserId,
    UserName,
    Email,
    Company,
    Privileges,
    FormClass,
    FormText,
    ControlClass,
    ControlText,
    ComputerName,
    TotalMemory,
    FreeMemory,
    TotalDisk,
    FreeDisk,
    SystemUpTime,
    Processor,
    DisplayMode,
    DisplayDpi,
    VideoCard,
    Printer,
    OsType,
    OsBuild,
    OsUpdate,
    Language,
    Charset,
    IpAddress,
    Submask,
    Gateway,
    Dns1,
    Dns2,
    Dhcp,
    Count_
};
constexpr int kGeneralItemsInReport = static_cast<int>(TGeneralItem::Count_);

using TGeneralValues = std::array<std::string, kGeneralItemsInReport>;

inline std::string &ItemOf(TGeneralValues &values, TGeneralItem item)
{
    return values[static_cast<std::size_t>(item)];
}

// The show-option bit (0 to 47) of an item.
int GeneralItemShowBit(TGeneralItem item);

constexpr const char *kReportHeader = "CrashTrap 7.0.0";

// `messages` gives the options' message text by number. Active-control items appear only when
// `activeControlsShown` (a windowed program, not a web or console one).
std::string BuildGeneralSection(const TGeneralValues &values, std::uint64_t showOptions,
                                const std::function<std::string(int)> &messages, bool activeControlsShown);

} // namespace crashtrap
