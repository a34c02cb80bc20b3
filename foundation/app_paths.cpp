#include "foundation/app_paths.h"

#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"
#include "platform/system/locale.h"

#include <mutex>

namespace ferlio {
namespace {

std::mutex languageMutex;
std::string currentLanguage = "eng";
int systemLanguageId = 1033;

// Never freed, like the log's state: a thread that writes a line while the process ends must
// still find the folder, not a destroyed string that names a file of garbage.
std::string &appPathStorage()
{
    static std::string *path = [] {
        std::string exe = platform::executablePath();
        return new std::string(exe.substr(0, exe.rfind('/') + 1));
    }();
    return *path;
}
// Made while the program's statics are built, so that a leak report counts it among the objects
// that live for the whole process.
[[maybe_unused]] const std::string &appPathAtStart = appPathStorage();

bool isSafeLanguageCode(const std::string &code)
{
    return code.find('/') == std::string::npos && code.find('\\') == std::string::npos &&
           code.find("..") == std::string::npos && code.find('\0') == std::string::npos;
}

} // namespace

const std::string &AppPath()
{
    return appPathStorage();
}
std::string GetAppPath()
{
    return AppPath();
}
std::string GetExePath()
{
    return AppPath();
}
std::string GetIniFile()
{
    return AppPath() + "Ferlio.ini";
}
std::string GetUserIniFile()
{
    return GetExePath() + "User.ini";
}
std::string GetLanguagePath()
{
    return AppPath() + "Language/";
}
std::string GetSkinsPath()
{
    return AppPath() + "Skins/";
}
std::string GetDefaultSkinPath()
{
    return AppPath() + "Skins/" + "default/";
}
std::string GetSoundPath()
{
    return AppPath() + "Sound/";
}
std::string GetDataPath()
{
    return GetExePath() + "Data/" + CurLanguage() + "/";
}
std::string GetSysDataFile()
{
    return GetDataPath() + "data.dat";
}
std::string GetUserDataFile()
{
    return GetDataPath() + "datauser.dat";
}
std::string GetCachePath()
{
    return AppPath() + "temp/cache/";
}

std::string CurLanguage()
{
    std::lock_guard lock(languageMutex);
    return currentLanguage;
}

void SetCurLanguage(const std::string &code)
{
    std::lock_guard lock(languageMutex);
    currentLanguage = code;
}

int SystemLanguageId()
{
    std::lock_guard lock(languageMutex);
    return systemLanguageId;
}

std::string LanguageCodeForId(int id)
{
    switch (id) {
    case 2052:
        return "chs";
    case 1028:
    case 3076:
    case 4100:
    case 5124:
        return "cht";
    default:
        return "eng";
    }
}

std::string ChooseCurLanguage()
{
    std::string code = platform::IniFile(GetUserIniFile()).readString("Language", "CurLng");
    if (!code.empty() && !isSafeLanguageCode(code)) {
        WriteLog("Ignored language code \"" + code + "\" from User.ini", true);
        code.clear();
    }
    int id = platform::systemLanguageId();
    {
        std::lock_guard lock(languageMutex);
        systemLanguageId = id;
    }
    if (code.empty()) {
        code = LanguageCodeForId(id);
        WriteLog("No language chosen in User.ini; system language " + std::to_string(id) + " gives \"" +
                 code + "\"");
    }
    SetCurLanguage(code);
    return code;
}

void SetAppPathForTesting(const std::string &path)
{
    appPathStorage() = path;
}

} // namespace ferlio
