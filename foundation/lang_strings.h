#pragma once

// The table of 145 numbered dynamic texts (message boxes, status texts, run-time captions). Each
// entry starts with its built-in English text; LoadLanguageStrings replaces entries from the
// current language file. Numbers outside 1..145 give an empty string. Any thread may read; loading
// is done by the main thread while no other thread reads the table.

#include <optional>
#include <string>
#include <vector>

namespace ferlio {

constexpr int kLangStringCount = 145;

std::string LangStrings(int number);

// The built-in English text of entry number, whatever has been loaded since.
std::string DefaultLangString(int number);

// Replaces entry number; out-of-range numbers are ignored.
void SetLangString(int number, const std::string &text);

// The placeholders of a text in order ("%s", "%d", "%%"); nothing when the text holds a '%' that
// is none of them.
std::optional<std::vector<std::string>> LangPlaceholders(const std::string &text);

// True when text can stand for entry number: its placeholders equal those of the English text.
bool LangPlaceholdersMatch(int number, const std::string &text);

// Entry number with "%s" and "%d" filled from args in order and "%%" as "%". Missing arguments
// give empty text; extra ones are ignored.
std::string LangFormat(int number, const std::vector<std::string> &args);
std::string FormatLangText(const std::string &text, const std::vector<std::string> &args);

// Puts every entry back to its English text (tests; the program itself never restores).
void ResetLangStringsForTesting();

} // namespace ferlio
