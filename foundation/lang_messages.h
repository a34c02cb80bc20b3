#pragma once

// Texts the program says beyond the numbered table: faults and notices shown on screen. Each is
// keyed by name in the language file's [Messages] section; the English text given at the call
// stands for a key the current file lacks or whose placeholders differ from the English ones.
// LoadLanguageStrings loads them with the numbered table. Any thread may read.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

// The text of key in the current language, with "%s" and "%d" filled from args in order.
std::string LangMessage(std::string_view key, std::string_view english,
                        const std::vector<std::string> &args = {});

// Replaces every loaded message (the [Messages] section as key -> text).
void SetLangMessages(std::map<std::string, std::string, std::less<>> messages);

} // namespace ferlio
