// The channel libraries the build ships: every channel of each source list reads back from the
// enciphered system table, and the system tree names every channel once per classified group.

#include "channels/channel_node.h"
#include "channels/editor_lists.h"
#include "channels/radio_table.h"
#include "channels/tree_lines.h"
#include "foundation/skin.h"

#include <QFile>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

int sourceChannelCount(const std::string &language)
{
    QFile file(
        QString::fromStdString(std::string(FERLIO_SOURCE_DIR) + "/data/channels/" + language + ".txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    int count = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        count += !line.isEmpty() && line[0] >= '0' && line[0] <= '9';
    return count;
}

TEST(ChannelLibrary, EachLanguageShipsItsSourceListAsTableAndTree)
{
    for (const std::string language : {"eng", "chs", "cht"}) {
        SCOPED_TRACE(language);
        const std::string folder = std::string(FERLIO_BINARY_DIR) + "/app/Data/" + language + "/";
        ferlio::TRadioTable table;
        table.SetTableName(folder + "data.dat");
        table.SetEncry(true);
        ASSERT_TRUE(table.Open());
        const int count = table.RecordCount();
        EXPECT_EQ(count, sourceChannelCount(language));
        std::set<int> ids;
        for (int no = 1; no <= count; ++no) {
            ASSERT_TRUE(table.LoadByNo(no));
            EXPECT_FALSE(table.VRadioName.empty());
            EXPECT_NE(table.VStreamURL.find("://"), std::string::npos) << table.VStreamURL;
            ids.insert(std::stoi(table.VID));
        }
        ASSERT_TRUE(table.LoadByID(*ids.begin()));
        table.Close();

        const auto top = ferlio::ReadTreeLines(folder + "treesys.dat");
        ASSERT_EQ(top.size(), 6u);
        // Image/State/Key/Caption=file: each built-in group shows the icon of its meaning.
        const std::pair<const char *, int> icons[] = {
            {"treegenre.dat", ferlio::kGenreIcon},        {"treecountry.dat", ferlio::kCountryIcon},
            {"treelanguage.dat", ferlio::kCompositeIcon}, {"treefavorites.dat", ferlio::kPickIcon},
            {"treerecent.dat", ferlio::kRecentlyIcon},    {"treebuttons.dat", ferlio::kNetRadioIcon},
        };
        for (size_t i = 0; i < top.size(); ++i) {
            SCOPED_TRACE(top[i]);
            EXPECT_EQ(top[i].substr(top[i].find('=') + 1), icons[i].first);
            EXPECT_EQ(ferlio::TreeNumber(top[i].substr(0, top[i].find('/'))), icons[i].second);
        }
        for (const char *file : {"treegenre.dat", "treecountry.dat", "treelanguage.dat"}) {
            SCOPED_TRACE(file);
            std::set<int> listed;
            for (const std::string &line : ferlio::ReadTreeLines(folder + file)) {
                // Channel lines sit two TABs deep: group, sub-group, channel.
                if (line.rfind("\t\t", 0) == 0) {
                    // Image/State/Value/Caption: the value is the third field.
                    const size_t second = line.find('/', line.find('/') + 1);
                    listed.insert(
                        ferlio::TreeNumber(line.substr(second + 1, line.find('/', second + 1) - second - 1)));
                }
            }
            EXPECT_EQ(listed, ids);
        }
    }
}

} // namespace

namespace {

// What a record of the library names, the editor's lists offer, in every shipped language.
TEST(ChannelLibrary, EachLanguageShipsTheEditorListsHoldingItsChannelsAttributes)
{
    for (const std::string language : {"eng", "chs", "cht"}) {
        SCOPED_TRACE(language);
        const ferlio::EditorLists lists = ferlio::LoadEditorLists(
            std::string(FERLIO_BINARY_DIR) + "/app/Language/" + language + "/", language);
        const auto has = [](const std::vector<std::string> &items, const std::string &item) {
            return std::find(items.begin(), items.end(), item) != items.end();
        };
        const std::vector<std::string> countries = ferlio::CountryNames(lists.countryLines);
        EXPECT_GT(countries.size(), 240u);
        EXPECT_GT(lists.languages.size(), 180u);
        EXPECT_TRUE(has(lists.speeds, "128K"));
        QFile file(
            QString::fromStdString(std::string(FERLIO_SOURCE_DIR) + "/data/channels/" + language + ".txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (line.isEmpty() || line[0] < '0' || line[0] > '9' || fields.size() < 7)
                continue;
            SCOPED_TRACE(line.toStdString());
            EXPECT_TRUE(has(lists.genres, fields[2].toStdString()));
            EXPECT_TRUE(has(countries, fields[3].toStdString()));
            EXPECT_TRUE(fields[6].isEmpty() || has(lists.languages, fields[6].toStdString()));
        }
    }
}

} // namespace
