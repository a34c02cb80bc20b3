// The channel editor's lists built from a channel library and iso-codes lists: small fixture lists
// for their shape, the real iso-codes package and shipped libraries for what a user gets, read back
// through the editor's own reader.

#include "channels/editor_lists.h"
#include "tools/channel-data/attribute_lists.h"
#include "tools/channel-data/mo_catalog.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
using Lines = std::vector<std::string>;

const std::string isoJson = "/usr/share/iso-codes/json";
const std::string isoLocales = "/usr/share/locale";

void writeText(const QString &path, const std::string &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
}

std::string channel(const std::string &id, const std::string &genre, const std::string &country,
                    const std::string &state, const std::string &city, const std::string &language,
                    const std::string &speed)
{
    return id + "\tName " + id + "\t" + genre + "\t" + country + "\t" + state + "\t" + city + "\t" +
           language + "\t0\t\t" + speed + "\t\t\t\t\thttp://a/" + id + "\thttps://example.org/\n";
}

ChannelSource library(const std::string &text)
{
    ChannelSource source;
    std::string error;
    EXPECT_TRUE(ParseChannelSource("lib.txt", "@groups\ta\tb\tc\td\te\tf\n" + text, source, error)) << error;
    return source;
}

TEST(MoCatalog, TranslatesFromTheIsoCodesCatalogueAndRefusesOtherFiles)
{
    MoCatalog catalog;
    std::string error;
    ASSERT_TRUE(catalog.Load(isoLocales + "/zh_CN/LC_MESSAGES/iso_3166-1.mo", error)) << error;
    EXPECT_EQ(catalog.Translate("China"), "中国");
    EXPECT_EQ(catalog.Translate("No such country"), "No such country");
    QTemporaryDir dir;
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "msgid \"China\"\nmsgstr \"x\"\n"},
        {"table past the end", std::string("\xde\x12\x04\x95\0\0\0\0\x05\0\0\0\x1c\0\0\0\xff\xff\0\0", 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir.filePath("bad.mo"), c.bytes);
        error.clear();
        EXPECT_FALSE(catalog.Load(dir.filePath("bad.mo").toStdString(), error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(AttributeLists, PlacesNestByIsoParentAndTheLibraryAddsItsOwn)
{
    QTemporaryDir iso;
    writeText(iso.filePath("iso_3166-1.json"),
              R"({"3166-1": [{"alpha_2": "GB", "name": "United Kingdom"},
                             {"alpha_2": "TW", "name": "Taiwan, Province of China", "common_name": "Taiwan"},
                             {"alpha_2": "AQ", "name": "Antarctica"}]})");
    writeText(iso.filePath("iso_3166-2.json"),
              R"({"3166-2": [{"code": "GB-WLS", "name": "Wales [Cymru GB-CYM]", "type": "Nation"},
                             {"code": "GB-ENG", "name": "England", "type": "Nation"},
                             {"code": "GB-KEN", "name": "Kent", "parent": "GB-ENG", "type": "County"},
                             {"code": "GB-BST", "name": "Bristol, City of", "parent": "GB-ENG", "type": "City"},
                             {"code": "TW-TPE", "name": "Taipei", "type": "Special municipality"}]})");
    writeText(iso.filePath("iso_639-2.json"),
              R"({"639-2": [{"alpha_2": "es", "alpha_3": "spa", "name": "Spanish; Castilian"},
                            {"alpha_3": "ace", "name": "Achinese"},
                            {"alpha_2": "en", "alpha_3": "eng", "name": "English"}]})");
    const ChannelSource lib =
        library(channel("1", "Jazz", "United Kingdom", "England", "London", "English", "128K") +
                channel("2", "Talk", "Iceland", "", "", "Icelandic", "FLAC") +
                channel("3", "Jazz", "United Kingdom", "England", "", "English", "44K"));
    AttributeLists lists;
    std::string error;
    ASSERT_TRUE(BuildAttributeLists({iso.path().toStdString(), isoLocales}, "eng", lib, lists, error))
        << error;
    EXPECT_EQ(lists.genres, (Lines {"Jazz", "Talk"}));
    EXPECT_EQ(lists.languages, (Lines {"English", "Icelandic", "Spanish"}));
    EXPECT_EQ(lists.speeds.front(), "8K");
    EXPECT_EQ(lists.speeds.back(), "320K");
    EXPECT_NE(std::find(lists.speeds.begin(), lists.speeds.end(), "44K"), lists.speeds.end());
    EXPECT_EQ(lists.countryLines,
              (Lines {"Antarctica", "Iceland", "Taiwan", "\tTaipei", "United Kingdom", "\tEngland",
                      "\t\tBristol, City of", "\t\tKent", "\t\tLondon", "\tWales"}));
    EXPECT_EQ(StateNames(lists.countryLines, "United Kingdom"), (Lines {"England", "Wales"}));
    EXPECT_EQ(CityNames(lists.countryLines, "United Kingdom", "England"),
              (Lines {"Bristol, City of", "Kent", "London"}));

    // Chinese names come from the package's catalogues; names without one stay as they are.
    ASSERT_TRUE(BuildAttributeLists({iso.path().toStdString(), isoLocales}, "chs", lib, lists, error))
        << error;
    EXPECT_NE(std::find(lists.countryLines.begin(), lists.countryLines.end(), "英国"),
              lists.countryLines.end());
    EXPECT_NE(std::find(lists.languages.begin(), lists.languages.end(), "英语"), lists.languages.end());
    // Traditional names the Traditional catalogues lack come from the Simplified ones.
    ASSERT_TRUE(BuildAttributeLists({iso.path().toStdString(), isoLocales}, "cht", lib, lists, error))
        << error;
    EXPECT_NE(std::find(lists.countryLines.begin(), lists.countryLines.end(), "英國"),
              lists.countryLines.end());
    EXPECT_NE(std::find(lists.countryLines.begin(), lists.countryLines.end(), "\t臺北"),
              lists.countryLines.end());

    EXPECT_FALSE(BuildAttributeLists({"/no/such/folder", isoLocales}, "eng", lib, lists, error));
    EXPECT_NE(error.find("/no/such/folder"), std::string::npos);
}

TEST(AttributeLists, TheToolWritesListsTheEditorReadsForEachShippedLanguage)
{
    QTemporaryDir out;
    struct Case {
        const char *code;
        std::string country, state, city, genre, language;
    } cases[] = {
        {"eng", "United States", "California", "San Francisco", "Jazz", "French"},
        {"chs", "中国", "北京市", "北京", "新闻", "法语"},
        {"cht", "中國", "北京市", "北京", "新聞", "法語"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QString folder = out.filePath(c.code);
        QProcess tool;
        tool.start(CHANNEL_LISTS_TOOL,
                   {QString(FERLIO_SOURCE_DIR) + "/data/channels/" + c.code + ".txt", c.code, folder});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const EditorLists lists = LoadEditorLists(folder.toStdString() + "/", c.code);
        const auto has = [](const Lines &lines, const std::string &item) {
            return std::find(lines.begin(), lines.end(), item) != lines.end();
        };
        EXPECT_TRUE(has(lists.genres, c.genre));
        EXPECT_TRUE(has(lists.languages, c.language));
        EXPECT_TRUE(has(lists.speeds, "128K"));
        const Lines countries = CountryNames(lists.countryLines);
        EXPECT_GT(countries.size(), 240u);
        EXPECT_TRUE(has(countries, c.country));
        EXPECT_TRUE(has(StateNames(lists.countryLines, c.country), c.state));
        EXPECT_TRUE(has(CityNames(lists.countryLines, c.country, c.state), c.city));
        QFile file(folder + "/country.txt");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readLine().endsWith("\r\n"));
    }
}

} // namespace
