/*
 * Flattens an ini file into one hash table whose keys join section and key name. The constructor
 * and find build that joined name with the same helper, so trimming and lower-casing agree on both
 * sides.
 */
#include "foundation/skin_ini.h"

#include "platform/ini/ini_file.h"
#include "platform/text/ascii_text.h"

namespace ferlio {

namespace {

// A section name holds no ']', so "section]key" names one value.
std::string valueName(std::string_view section, std::string_view key)
{
    std::string name = platform::lowerAscii(platform::trim(section));
    name += ']';
    name += platform::lowerAscii(platform::trim(key));
    return name;
}

} // namespace

SkinIni::SkinIni(const platform::IniFile &ini)
{
    for (const std::string &section : ini.readSections()) {
        for (const std::string &entry : ini.readSectionValues(section)) {
            // Split at the first '=' only: "a=b=c" gives key a and value "b=c".
            const size_t equals = entry.find('=');
            // emplace leaves an existing entry alone, which makes the first of repeated keys win.
            values_.emplace(valueName(section, entry.substr(0, equals)), entry.substr(equals + 1));
        }
    }
}

const std::string *SkinIni::find(std::string_view section, std::string_view key) const
{
    const auto found = values_.find(valueName(section, key));
    return found != values_.end() ? &found->second : nullptr;
}

std::string SkinIni::text(std::string_view section, std::string_view key, std::string_view def) const
{
    const std::string *value = find(section, key);
    return value ? *value : std::string(def);
}

} // namespace ferlio
