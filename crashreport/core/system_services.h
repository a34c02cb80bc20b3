#pragma once

// The few system facts the crash reporter's core needs, in the nearest Linux meaning:
// - there is no registry: ReadRegistryString gives the empty text for every key;
// - there are no short (8.3) names: ExpandShortPath gives the path unchanged;
// - DefaultCharset gives 0 (ANSI_CHARSET): texts are UTF-8 and no Windows character-set number applies;
// - FileDate is a Delphi date-time (days since 1899-12-30, local time).
// Any thread.

#include <string>
#include <string_view>

namespace crashtrap {

std::string ReadRegistryString(std::string_view rootKey, std::string_view subKey, std::string_view valueName);
std::string ExpandShortPath(std::string_view path);
// Local time minus UTC, in whole hours (rounded).
int TimeZoneOffsetHours();
// The file's last-write time as a local Delphi date-time; 0 when the file is missing.
double FileDate(const std::string &fileName);
int DefaultCharset();
// The host name up to its first ".", at most 15 characters (the length Windows computer names have).
std::string HostComputerName();

} // namespace crashtrap
