// The shipped Chinese language files against the English one: every section and key of eng.ini
// is present with a text, and every text keeps the English text's '%' placeholders.

#include "foundation/lang_strings.h"
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string languageFolder = std::string(FERLIO_SOURCE_DIR) + "/data/app/Language/";

class LanguageFileTest : public ::testing::TestWithParam<const char *> {};

TEST_P(LanguageFileTest, HoldsEveryKeyOfTheEnglishFileWithMatchingPlaceholders)
{
    const platform::IniFile english(languageFolder + "eng.ini", nullptr);
    const platform::IniFile translated(languageFolder + GetParam() + ".ini", nullptr);
    ASSERT_TRUE(translated.usable());
    ASSERT_GT(english.readSections().size(), 2u);
    for (const std::string &section : english.readSections()) {
        for (const std::string &key : english.readSection(section)) {
            SCOPED_TRACE("[" + section + "] " + key);
            const std::string source = english.readString(section, key);
            const std::string text = translated.readString(section, key);
            EXPECT_TRUE(translated.valueExists(section, key));
            if (!source.empty()) {
                EXPECT_FALSE(text.empty());
            }
            const auto expected = ferlio::LangPlaceholders(source);
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(ferlio::LangPlaceholders(text), expected) << text;
        }
    }
}

TEST_P(LanguageFileTest, TranslatesAllStringsAndNamesItsLanguageAndFont)
{
    const platform::IniFile translated(languageFolder + GetParam() + ".ini", nullptr);
    for (int n = 1; n <= 145; ++n) {
        SCOPED_TRACE(n);
        const std::string text = translated.readString("Strings", std::to_string(n));
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(ferlio::LangPlaceholdersMatch(n, text)) << text;
    }
    EXPECT_FALSE(translated.valueExists("Strings", "146"));
    EXPECT_FALSE(translated.readString("Info", "Language").empty());
    EXPECT_FALSE(translated.readString("Font", "FontName").empty());
    EXPECT_GT(translated.readInteger("Font", "FontSize", 0), 0);
    EXPECT_GT(translated.readInteger("Font", "FontCharset", 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Chinese, LanguageFileTest, ::testing::Values("chs", "cht"));

} // namespace
