// The channel source list's checks, and the channel_data tool run over small lists: what it
// builds reads back through the program's own channel table and tree files, and a faulty list
// stops it without touching what was built before.

#include "channels/radio_table.h"
#include "channels/tree_lines.h"
#include "tools/channel-data/channel_source.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ferlio::ChannelSource;

const std::string groups = "@groups\tBy Genre\tBy Country\tBy Language\tFavorites\tRecent\tButtons\n";

std::string channelLine(const std::string &id, const std::string &name, const std::string &genre,
                        const std::string &country, const std::string &urls)
{
    return id + "\t" + name + "\t" + genre + "\t" + country +
           "\t\t\tEnglish\t0\t\t128K\t\t\thttps://example.org/\t\t" + urls + "\thttps://example.org/listen\n";
}

TEST(ChannelSource, ReadsChannelsAndGroupCaptionsSkippingCommentsAndBlankLines)
{
    const std::string text = "# a comment\n\n" + groups +
                             channelLine("7", "One", "News", "UK", "http://a/1||https://b/2") +
                             channelLine("100000", "Two", "Jazz", "US", "mms://c/3");
    ChannelSource source;
    std::string error;
    ASSERT_TRUE(ferlio::ParseChannelSource("eng.txt", text, source, error)) << error;
    ASSERT_EQ(source.channels.size(), 2u);
    EXPECT_EQ(source.channels[0].id(), 7);
    EXPECT_EQ(source.channels[0].line, 4);
    EXPECT_EQ(source.channels[0].fields[14], "http://a/1||https://b/2");
    EXPECT_EQ(source.channels[1].source, "https://example.org/listen");
    EXPECT_EQ(source.groupCaptions[5], "Buttons");
}

TEST(ChannelSource, AFaultyLineStopsWithFileLineAndReason)
{
    const std::string good = channelLine("1", "One", "News", "UK", "http://a/1");
    struct Case {
        const char *what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"too few fields", groups + "1\tOne\tNews\n", "eng.txt:2: expected 16"},
        {"too many fields", groups + "1\t" + good, "eng.txt:2: expected 16"},
        {"duplicate id", groups + good + good, "eng.txt:3: duplicate id 1"},
        {"id zero", groups + channelLine("0", "N", "G", "C", "http://a/"), "eng.txt:2: id \"0\""},
        {"id above the system range", groups + channelLine("100001", "N", "G", "C", "http://a/"),
         "id \"100001\""},
        {"id not a number", groups + channelLine("12a", "N", "G", "C", "http://a/"), "id \"12a\""},
        {"location without scheme", groups + channelLine("2", "N", "G", "C", "www.example.org/live"),
         "eng.txt:2: location"},
        {"second location without scheme", groups + channelLine("2", "N", "G", "C", "http://a/||b/c"),
         "location \"b/c\""},
        {"empty location between", groups + channelLine("2", "N", "G", "C", "http://a/||||http://b/"),
         "location \"\""},
        {"control character", groups + channelLine("2", "N", "G", "C", "http://a/\x01x"),
         "eng.txt:2: a field holds a control"},
        {"no location", groups + channelLine("2", "N", "G", "C", ""), "eng.txt:2: no stream location"},
        {"empty genre", groups + channelLine("2", "N", "", "C", "http://a/"), "must not be empty"},
        {"no groups line", good, "no @groups line"},
        {"short groups line", "@groups\tA\tB\n" + good, "eng.txt:1: @groups takes six"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChannelSource source;
        std::string error;
        EXPECT_FALSE(ferlio::ParseChannelSource("eng.txt", c.text, source, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(ChannelSource, ShippableLocationsNeedASchemeAndNoBlanks)
{
    EXPECT_TRUE(ferlio::IsShippableLocation("http://example.org/live.mp3"));
    EXPECT_TRUE(ferlio::IsShippableLocation("rtmp://example.org/live"));
    EXPECT_FALSE(ferlio::IsShippableLocation("://example.org"));
    EXPECT_FALSE(ferlio::IsShippableLocation("http://"));
    EXPECT_FALSE(ferlio::IsShippableLocation("1http://example.org"));
    EXPECT_FALSE(ferlio::IsShippableLocation("http://example.org/a b"));
    EXPECT_FALSE(ferlio::IsShippableLocation("http://example.org/\x7f"));
}

class ChannelDataTool : public ::testing::Test {
protected:
    int run(const std::string &list, QString &errors)
    {
        QFile file(dir.filePath("list.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list.data(), qint64(list.size()));
        file.close();
        QProcess tool;
        tool.start(CHANNEL_DATA_TOOL, {file.fileName(), "eng", output()});
        EXPECT_TRUE(tool.waitForFinished(60000));
        errors = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitCode();
    }
    QString output() const { return dir.filePath("app/Data/eng"); }

    QTemporaryDir dir;
};

TEST_F(ChannelDataTool, BuildsAnEncipheredTableAndAGeneratedTree)
{
    const std::string list = groups + channelLine("1", "One", "News", "UK", "http://a/1||http://b/1") +
                             channelLine("2", "Two", "Jazz", "US", "http://a/2") +
                             channelLine("5", "Five", "News", "US", "http://a/5");
    QString errors;
    ASSERT_EQ(run(list, errors), 0) << errors.toStdString();
    const std::string folder = output().toStdString() + "/";

    ferlio::TRadioTable table;
    table.SetTableName(folder + "data.dat");
    table.SetEncry(true);
    ASSERT_TRUE(table.Open());
    EXPECT_EQ(table.RecordCount(), 3);
    ASSERT_TRUE(table.LoadByID(5));
    EXPECT_EQ(table.VRadioName, "Five");
    EXPECT_EQ(table.VCountry, "US");
    ASSERT_TRUE(table.LoadByID(1));
    EXPECT_EQ(table.VStreamURL, "http://a/1||http://b/1");
    EXPECT_EQ(table.VHomepage, "https://example.org/");
    std::string raw;
    ASSERT_TRUE(table.ReadByID(1, raw));
    EXPECT_EQ(raw.find("One"), std::string::npos); // the body is enciphered
    table.Close();

    const std::vector<std::string> top = ferlio::ReadTreeLines(folder + "treesys.dat");
    ASSERT_EQ(top.size(), 6u);
    EXPECT_EQ(ferlio::TopLevelLineKey(top[0], 0), 1);
    EXPECT_NE(top[0].find("/By Genre=treegenre.dat"), std::string::npos);
    EXPECT_EQ(ferlio::TopLevelLineKey(top[5], 0), -11);
    const std::vector<std::string> genre = ferlio::ReadTreeLines(folder + "treegenre.dat");
    // The group, its two genre sub-groups and the three channels.
    ASSERT_EQ(genre.size(), 6u);
    EXPECT_NE(genre[1].find("\t1/-1/-1/News"), std::string::npos) << genre[1];
    EXPECT_NE(genre[2].find("\t\t0/-1/1/One"), std::string::npos) << genre[2];
    EXPECT_EQ(ferlio::ReadTreeLines(folder + "treebuttons.dat").size(), 4u);
    EXPECT_TRUE(QFile::exists(output() + "/data.idp"));
    EXPECT_TRUE(QFile::exists(output() + "/data.idi"));
}

TEST_F(ChannelDataTool, AFaultyListLeavesTheBuiltFolderAsItWas)
{
    QString errors;
    ASSERT_EQ(run(groups + channelLine("1", "One", "News", "UK", "http://a/1"), errors), 0);
    const QByteArray before = [&] {
        QFile f(output() + "/data.dat");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(run(groups + channelLine("1", "One", "News", "UK", "http://a/1") +
                      channelLine("1", "Again", "News", "UK", "http://a/2"),
                  errors),
              1);
    EXPECT_TRUE(errors.contains("list.txt:3: duplicate id 1")) << errors.toStdString();
    QFile after(output() + "/data.dat");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QDir(dir.filePath("app/Data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList {"eng"});
}

} // namespace
