#include "foundation/language_file.h"

#include "foundation/app_paths.h"
#include "foundation/lang_messages.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"

#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace ferlio {

namespace {

// Windows character-set numbers of the two Chinese code pages.
const char *codePageForCharset(int charset)
{
    switch (charset) {
    case 134:
        return "CP936";
    case 136:
        return "CP950";
    default:
        return nullptr;
    }
}

// Key to value of a section, first occurrences only, as IniFile reads them.
std::map<std::string, std::string, std::less<>> sectionValues(const platform::IniFile &file,
                                                              std::string_view section)
{
    std::map<std::string, std::string, std::less<>> values;
    for (const std::string &entry : file.readSectionValues(section)) {
        const size_t equals = entry.find('=');
        values.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return values;
}

// Larger language files are read anew for each caller.
constexpr std::uintmax_t kLanguageFileBytesKept = 4u << 20;

struct LastLanguageFile {
    std::string path;
    std::string languagePage;
    std::string bytes;
    std::shared_ptr<const platform::IniFile> file;
};

} // namespace

std::string CurrentLanguageFileName()
{
    const std::string name = CurLanguage() + ".ini";
    // Language files copied from elsewhere may differ in letter case.
    if (name.find('/') == std::string::npos) {
        if (const auto found = platform::findFileNoCase(GetLanguagePath(), name))
            return *found;
    }
    return GetLanguagePath() + name;
}

std::shared_ptr<const platform::IniFile> OpenLanguageFile()
{
    const std::string path = CurrentLanguageFileName();
    const char *languagePage = platform::legacyCodePage(CurLanguage());
    // A start reads the file for the strings and then for each window: while its bytes stay the
    // same, the file read last serves again.
    static LastLanguageFile last;
    std::optional<std::string> bytes = platform::readFile(path, kLanguageFileBytesKept);
    if (last.file && bytes && last.path == path && last.languagePage == languagePage && last.bytes == *bytes)
        return last.file;
    auto file = std::make_shared<platform::IniFile>(path, languagePage);
    // The charset number is plain ASCII, so it reads right in any code page.
    const char *charsetPage = codePageForCharset(file->readInteger("Font", "FontCharset", 0));
    if (charsetPage && std::string(charsetPage) != languagePage)
        file = std::make_shared<platform::IniFile>(path, charsetPage);
    // An unusable file is opened again each time, so that each caller says so in the log.
    if (bytes && file->usable())
        last = {path, languagePage, std::move(*bytes), file};
    else
        last = {};
    return file;
}

bool LoadLanguageStrings()
{
    const auto file = OpenLanguageFile();
    if (!file->usable()) {
        WriteLog("Language file cannot be read: " + file->path(), true);
        return false;
    }
    // One pass per section: a lookup per string would scan the file for each of them.
    const auto strings = sectionValues(*file, "Strings");
    for (int n = 1; n <= kLangStringCount; ++n) {
        const auto found = strings.find(std::to_string(n));
        if (found == strings.end() || found->second.empty())
            continue;
        const std::string &text = found->second;
        if (!LangPlaceholdersMatch(n, text)) {
            WriteLog("Language string " + std::to_string(n) + " ignored: its placeholders differ from \"" +
                         DefaultLangString(n) + "\"",
                     true);
            continue;
        }
        SetLangString(n, text);
    }
    auto messages = sectionValues(*file, "Messages");
    SetLangMessages(std::move(messages));
    return true;
}

} // namespace ferlio
