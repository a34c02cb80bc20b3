#pragma once

// The current language file, Language/<CurLanguage>.ini, and the loading of its [Strings] into the
// LangStrings table. A missing file reads as empty. A file that is not UTF-8 is read in the legacy
// code page of the current language, or in the one its [Font] FontCharset names (134 GBK, 136 Big5).
// Main thread only.

#include "platform/ini/ini_file.h"

#include <memory>
#include <string>

namespace ferlio {

std::string CurrentLanguageFileName();

// The current language file, opened for reading. The same object again while the file's bytes,
// path and code page stay the same.
std::shared_ptr<const platform::IniFile> OpenLanguageFile();

// Replaces every LangStrings entry whose key [Strings] <n> holds a non-empty text. A text whose
// '%' placeholders differ from the English text's is not used (the entry stays, with a log line).
// Returns true when all 145 keys were read; false, with a log line, when the file exists but
// cannot be read (binary, too large, unreadable), leaving every entry as it was.
bool LoadLanguageStrings();

} // namespace ferlio
