#include "foundation/language_file.h"

#include "foundation/app_paths.h"
#include "foundation/lang_messages.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"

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

std::unique_ptr<platform::IniFile> OpenLanguageFile()
{
    const std::string path = CurrentLanguageFileName();
    const char *languagePage = platform::legacyCodePage(CurLanguage());
    auto file = std::make_unique<platform::IniFile>(path, languagePage);
    // The charset number is plain ASCII, so it reads right in any code page.
    const char *charsetPage = codePageForCharset(file->readInteger("Font", "FontCharset", 0));
    if (charsetPage && std::string(charsetPage) != languagePage)
        file = std::make_unique<platform::IniFile>(path, charsetPage);
    return file;
}

bool LoadLanguageStrings()
{
    const auto file = OpenLanguageFile();
    if (!file->usable()) {
        WriteLog("Language file cannot be read: " + file->path(), true);
        return false;
    }
    for (int n = 1; n <= kLangStringCount; ++n) {
        const std::string text = file->readString("Strings", std::to_string(n));
        if (text.empty())
            continue;
        if (!LangPlaceholdersMatch(n, text)) {
            WriteLog("Language string " + std::to_string(n) + " ignored: its placeholders differ from \"" +
                         DefaultLangString(n) + "\"",
                     true);
            continue;
        }
        SetLangString(n, text);
    }
    std::map<std::string, std::string, std::less<>> messages;
    for (const std::string &key : file->readSection("Messages"))
        messages[key] = file->readString("Messages", key);
    SetLangMessages(std::move(messages));
    return true;
}

} // namespace ferlio
