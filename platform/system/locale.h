#pragma once

// The system's default language as a Windows language id, derived from the locale environment
// (LC_ALL, then LC_MESSAGES, then LANG): zh_CN 2052, zh_TW 1028, zh_HK 3076, zh_SG 4100,
// zh_MO 5124, every other locale English, 1033.

#include <string_view>

namespace platform {

int systemLanguageId();
int languageIdForLocale(std::string_view localeName);

} // namespace platform
