#pragma once

// The table of 145 numbered dynamic texts (message boxes, status texts, run-time captions). Each
// entry starts with its built-in English text; LoadLanguageStrings replaces entries from the
// current language file. Numbers outside 1..145 give an empty string. Any thread may read; loading
// is done by the main thread while no other thread reads the table.

#include <string>

namespace ferlio {

constexpr int kLangStringCount = 145;

std::string LangStrings(int number);

// The built-in English text of entry number, whatever has been loaded since.
std::string DefaultLangString(int number);

// Replaces entry number; out-of-range numbers are ignored.
void SetLangString(int number, const std::string &text);

// Puts every entry back to its English text (tests; the program itself never restores).
void ResetLangStringsForTesting();

} // namespace ferlio
