// libFuzzer target: INI files (User.ini, skin.ini, language files). A write reads back as written and
// leaves every other value as it was.
#include "fuzz_folder.h"
#include "platform/ini/ini_file.h"

#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzzing::folder() + "User.ini";
    fuzzing::writeFile(path, fuzzing::bytes(data, size));
    std::map<std::pair<std::string, std::string>, std::string> before;
    {
        const platform::IniFile ini(path);
        for (const std::string &section : ini.readSections())
            for (const std::string &key : ini.readSection(section)) {
                before[{section, key}] = ini.readString(section, key);
                ini.readInteger(section, key, 0);
                ini.readFloat(section, key, 0);
                ini.readBool(section, key, false);
            }
    }
    platform::IniFile ini(path);
    if (!ini.writeString("FuzzSection \x01", "FuzzKey \x02", "a=b;c \xE4\xB8\xAD"))
        return 0;
    const platform::IniFile again(path);
    fuzzing::check(again.readString("FuzzSection \x01", "FuzzKey \x02") == "a=b;c \xE4\xB8\xAD",
                   "a written value reads back");
    for (const auto &[where, value] : before)
        fuzzing::check(again.readString(where.first, where.second) == value, "other values are kept");
    return 0;
}
