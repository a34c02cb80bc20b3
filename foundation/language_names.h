#pragma once

// English names of Windows language ids, as the system's version-information call gives them
// ("English (United States)"), for the channel editor's language box. Any thread.

#include <string>
#include <vector>

namespace ferlio {

// At most 79 characters; "Language Neutral" for an id the table does not know.
std::string GetLanguageName(int languageId);

// Clears list and fills it with the language names cut before their first '(': the user's own
// language first, then the built-in table's names, each once.
void GetLanguageList(std::vector<std::string> &list);

} // namespace ferlio
