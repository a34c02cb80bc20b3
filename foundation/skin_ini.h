#pragma once

// A skin.ini's values, looked up once each: the file's sections and keys are taken from the IniFile
// into one table when the skin is read, so that the few hundred values of a skin do not each scan
// the file. Lookups match as IniFile's do (names without regard to ASCII letter case, the first of
// repeated sections or keys wins). Any thread; one object is not changed after it is made.

#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {
class IniFile;
}

namespace ferlio {

class SkinIni {
public:
    explicit SkinIni(const platform::IniFile &ini);

    // The value as IniFile::readString gives it; nullptr when the key is absent.
    const std::string *find(std::string_view section, std::string_view key) const;
    std::string text(std::string_view section, std::string_view key, std::string_view def) const;

private:
    std::unordered_map<std::string, std::string> values_;
};

} // namespace ferlio
