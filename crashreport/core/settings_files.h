#pragma once

// Folders, writable locations and INI values for the crash reporter's own files.
//
// The per-user fallback folder is $XDG_CONFIG_HOME/CrashTrap/ ($HOME/.config/CrashTrap/ when unset).
// MakeWritableLocation moves a file that cannot be opened where it is named into that folder
// (optionally into a sub-folder named after the executable) and changes the name only when the file can
// be opened there. INI files named without a folder live in the fallback folder; their values are read
// and written like Windows private-profile values (names without regard to case, blanks around names
// and values ignored), and a write replaces the file as a whole (written beside it, then renamed), with
// CR LF line ends.
// Every operation is safe on any thread; concurrent writes to one INI file are the caller's business.
// Operations returning bool return false on failure.

#include <string>
#include <string_view>

namespace crashtrap {

// "$XDG_CONFIG_HOME/" or "$HOME/.config/", with a trailing slash.
std::string UserSettingsBase();
// The per-user fallback folder, with a trailing slash.
std::string UserFallbackFolder();
// The executable's file name without its extension.
std::string ExecutableBaseName();
// The executable's folder, with a trailing slash.
std::string ExecutableFolder();

std::string IncludeTrailingSlash(std::string_view folder); // an empty folder becomes "/"
std::string ExcludeTrailingSlash(std::string_view folder);
bool DirectoryExists(const std::string &folder);
// Creates the folder and every missing parent, after variable expansion.
bool ForceFolders(std::string_view folder);

bool MakeWritableLocation(std::string &fileName, bool perProgramFolder, bool readOnly);

std::string ReadIniString(const std::string &file, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
bool WriteIniString(const std::string &file, std::string_view section, std::string_view key,
                    std::string_view value);

} // namespace crashtrap
