// libFuzzer target: language files. A text is used only when its '%' placeholders match the English
// one, so every message can be formatted.
#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/language_file.h"
#include "fuzz_folder.h"

namespace {

std::string placeholders(const std::string &text)
{
    std::string found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%') {
            found += text[i + 1];
            ++i;
        }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::application();
    static const std::vector<std::string> english = [] {
        ferlio::SetAppPathForTesting(fuzzing::folder());
        ferlio::SetCurLanguage("eng");
        std::vector<std::string> texts;
        for (int i = 1; i <= 145; ++i)
            texts.push_back(ferlio::LangStrings(i));
        return texts;
    }();
    ferlio::ResetLangStringsForTesting();
    fuzzing::writeFile(ferlio::CurrentLanguageFileName(), fuzzing::bytes(data, size));
    ferlio::LoadLanguageStrings();
    for (int i = 1; i <= 145; ++i)
        fuzzing::check(placeholders(ferlio::LangStrings(i)) == placeholders(english[std::size_t(i - 1)]),
                       "placeholders match the English text");
    return 0;
}
