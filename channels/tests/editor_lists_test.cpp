// The channel editor's attribute lists and the country, state and city cascade.

#include "channels/editor_lists.h"
#include "channels/editor_window.h"
#include "foundation/app_paths.h"
#include "foundation/language_names.h"
#include "foundation/log.h"
#include "platform/fs/files.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using Lines = std::vector<std::string>;

const Lines kCountries = {"China",           "\tBeijing", "\t\tChaoyang", "\t\tHaidian", "\tGuangdong",
                          "\t\tShenzhen",    "\t",        "France",       "\tBretagne",  "\t\tRennes",
                          "\tIle-de-France", "\t\tParis", "Japan"};

TEST(EditorLists, CountriesStatesAndCitiesFollowTheTabDepth)
{
    EXPECT_EQ(CountryNames(kCountries), (Lines {"China", "France", "Japan"}));
    struct Case {
        std::string country, state;
        Lines states, cities;
    };
    const Case cases[] = {
        {"China", "Beijing", {"Beijing", "Guangdong"}, {"Chaoyang", "Haidian"}},
        {"China", "Guangdong", {"Beijing", "Guangdong"}, {"Shenzhen"}},
        {"France", "Ile-de-France", {"Bretagne", "Ile-de-France"}, {"Paris"}},
        {"Japan", "", {}, {}},
        {"Nowhere", "Beijing", {}, {}},
        // A state of another country is not found through this one.
        {"France", "Beijing", {"Bretagne", "Ile-de-France"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.country + "/" + c.state);
        EXPECT_EQ(StateNames(kCountries, c.country), c.states);
        EXPECT_EQ(CityNames(kCountries, c.country, c.state), c.cities);
    }
}

class EditorListFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(dir.path().toStdString() + "/");
        SetCurLanguage("chs");
        folder = GetLanguagePath() + "chs/";
        QDir().mkpath(QString::fromStdString(folder));
        ResetLogForTesting();
    }
    void write(const std::string &name, const std::string &bytes)
    {
        ASSERT_TRUE(platform::writeFileAtomically(folder + name, bytes));
    }
    QTemporaryDir dir;
    std::string folder;
};

TEST_F(EditorListFiles, MissingEmptyBinaryAndLegacyFilesGiveSensibleLists)
{
    write("genre.txt", "");
    write("speed.txt", std::string("32K\r\n\0\x01\x02 binary", 16));
    // GBK: 中国 / TAB 北京 / TAB TAB 朝阳, with LF line ends and a blank line.
    write("country.txt", "\xD6\xD0\xB9\xFA\n\n\t\xB1\xB1\xBE\xA9\n\t\t\xB3\xAF\xD1\xF4\n");
    const EditorLists lists = LoadEditorLists(folder, "chs");
    EXPECT_TRUE(lists.genres.empty());
    EXPECT_TRUE(lists.speeds.empty());
    Lines languages;
    GetLanguageList(languages);
    EXPECT_EQ(lists.languages, languages) << "language.txt is missing: the built-in names";
    EXPECT_EQ(CountryNames(lists.countryLines), Lines {"中国"});
    EXPECT_EQ(StateNames(lists.countryLines, "中国"), Lines {"北京"});
    EXPECT_EQ(CityNames(lists.countryLines, "中国", "北京"), Lines {"朝阳"});
    EXPECT_NE(platform::readFile(ErrorLogFileName()).value_or("").find("speed.txt is not a text file"),
              std::string::npos);
}

TEST_F(EditorListFiles, TheEditorFillsItsBoxesAndTheCascadeFromTheFiles)
{
    write("genre.txt", "Jazz\r\nPop\r\n\r\nNews\r\n");
    write("language.txt", "English\r\nFrench\r\n");
    write("speed.txt", "32K\r\n128K\r\n");
    write("country.txt", "France\r\n\tBretagne\r\n\t\tRennes\r\n\t\tBrest\r\nJapan\r\n");
    TfrmEditor editor({});
    EXPECT_EQ(editor.cbbGenre->count(), 3);
    EXPECT_EQ(editor.cbbLanguage->itemText(1), "French");
    EXPECT_EQ(editor.cbbSpeed->itemText(1), "128K");
    ASSERT_EQ(editor.cbbCountry->count(), 2);
    editor.cbbCountry->setCurrentIndex(0);
    editor.cbbCountry->activated(0);
    ASSERT_EQ(editor.cbbState->count(), 1);
    editor.cbbState->setCurrentIndex(0);
    editor.cbbState->activated(0);
    ASSERT_EQ(editor.cbbCity->count(), 2);
    EXPECT_EQ(editor.cbbCity->itemText(1), "Brest");
}

} // namespace
} // namespace ferlio
