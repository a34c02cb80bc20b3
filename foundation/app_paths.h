#pragma once

// The application folder and the paths built in it. Every file the program reads or writes lies
// under AppPath: the executable's folder, with a trailing '/'. No getter checks or creates
// anything. Any thread may call.

#include <string>

namespace ferlio {

const std::string &AppPath();
std::string GetAppPath();
std::string GetExePath();
std::string GetIniFile();     // Ferlio.ini, the shipped defaults
std::string GetUserIniFile(); // User.ini
std::string GetLanguagePath();
std::string GetSkinsPath();
std::string GetDefaultSkinPath();
std::string GetSoundPath();
std::string GetDataPath(); // Data/<CurLanguage>/
// In the data folder: the record of the group files as the last data package (or the build)
// shipped them: never a group's file; data updates read and write it.
inline constexpr const char *kShippedGroupsFile = "treeshipped.dat";
std::string GetSysDataFile();
std::string GetUserDataFile();
std::string GetCachePath();

// The current language code ("chs", "cht", "eng", ...).
std::string CurLanguage();
void SetCurLanguage(const std::string &code);
int SystemLanguageId();

// Chooses CurLanguage from User.ini [Language] CurLng, else from the system language id, and
// sets it. A CurLng that could leave the Language folder ('/', '\\', "..") is ignored, with a log
// line.
std::string ChooseCurLanguage();
// The language code for a system language id: 2052 "chs"; 1028, 3076, 4100, 5124 "cht"; else "eng".
std::string LanguageCodeForId(int languageId);

// Tests point the application folder at a temporary folder. The path must end in '/'.
void SetAppPathForTesting(const std::string &path);

} // namespace ferlio
