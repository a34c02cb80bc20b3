#include "platform/system/locale.h"

#include <cstdlib>
#include <string>

namespace platform {

int languageIdForLocale(std::string_view name)
{
    std::string region(name.substr(0, name.find_first_of(".@")));
    for (char &c : region)
        if (c == '-')
            c = '_';
    struct Entry {
        const char *locale;
        int id;
    } static constexpr table[] = {
        {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"zh_MO", 5124},
    };
    for (const auto &entry : table)
        if (region == entry.locale)
            return entry.id;
    return 1033;
}

int systemLanguageId()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return languageIdForLocale(value);
    }
    return 1033;
}

} // namespace platform
