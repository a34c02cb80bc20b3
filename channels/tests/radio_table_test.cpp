#include "channels/location_list.h"
#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "foundation/data_cipher.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ferlio::TRadioTable;

const char *kFull = "100001\tName\tPop\tChina\tBeijing\tHaidian\tChinese\t2\t3\t128K\tFM 99.1\tproxy:8080\t"
                    "http://home\thttp://schedule\tmms://a||http://b";

class RadioTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ferlio::SetAppPathForTesting(root + "/");
        ferlio::SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(root + "/Data/eng"));
        QDir().mkpath(QString::fromStdString(root + "/Data/chs"));
    }
    void writeUser(const std::string &bytes)
    {
        ASSERT_TRUE(platform::writeFileAtomically(ferlio::GetUserDataFile(), bytes));
    }
    void openUser()
    {
        ferlio::SelectTableForId(table, 100001);
        ASSERT_TRUE(table.Open());
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    TRadioTable table;
};

TEST_F(RadioTableTest, FullRecordPassesThroughUnchanged)
{
    table.ParseRecord(kFull);
    EXPECT_EQ(table.VID, "100001");
    EXPECT_EQ(table.VRadioName, "Name");
    EXPECT_EQ(table.VGenre, "Pop");
    EXPECT_EQ(table.VCountry, "China");
    EXPECT_EQ(table.VState, "Beijing");
    EXPECT_EQ(table.VCity, "Haidian");
    EXPECT_EQ(table.VLanguage, "Chinese");
    EXPECT_EQ(table.VFormat, "2");
    EXPECT_EQ(table.VValidity, "3");
    EXPECT_EQ(table.VSpeed, "128K");
    EXPECT_EQ(table.VFrequency, "FM 99.1");
    EXPECT_EQ(table.VProxy, "proxy:8080");
    EXPECT_EQ(table.VHomepage, "http://home");
    EXPECT_EQ(table.VSchedule, "http://schedule");
    EXPECT_EQ(table.VStreamURL, "mms://a||http://b");
    EXPECT_EQ(table.BuildRecord(), kFull);
}

TEST_F(RadioTableTest, ShortRecordsFillFromBothEnds)
{
    table.ParseRecord("100002\tShort\tmms://a||http://b");
    EXPECT_EQ(table.VRadioName, "Short");
    EXPECT_EQ(table.VStreamURL, "mms://a||http://b");
    EXPECT_EQ(table.VSchedule, "");
    EXPECT_EQ(table.VGenre, "");
    table.ParseRecord("");
    EXPECT_EQ(table.BuildRecord(), std::string(14, '\t'));
}

TEST_F(RadioTableTest, FieldsWithLineBreaksOrTabsAreStoredWithBlanks)
{
    openUser();
    table.ParseRecord(kFull);
    table.VRadioName = "two\r\nlines\tand tab";
    table.VStreamURL = "http://a\n";
    ASSERT_TRUE(table.Append());
    ASSERT_TRUE(table.LoadByID(100001));
    EXPECT_EQ(table.VRadioName, "two  lines and tab");
    EXPECT_EQ(table.VStreamURL, "http://a ");
    EXPECT_EQ(table.VGenre, "Pop");
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(RadioTableTest, EditsThroughFields)
{
    openUser();
    for (const char *name : {"A", "B", "C"}) {
        table.ClearFields();
        table.VID = std::to_string(table.GetNewID(100000));
        table.VRadioName = name;
        ASSERT_TRUE(table.Append());
    }
    ASSERT_TRUE(table.LoadByID(100002));
    table.VID = "100009";
    table.VRadioName = "B moved";
    ASSERT_TRUE(table.UpdateByID(100002));
    EXPECT_FALSE(table.LoadByID(100002));
    EXPECT_EQ(table.VRadioName, "");
    ASSERT_TRUE(table.LoadByID(100009));
    EXPECT_EQ(table.VRadioName, "B moved");
    table.VID = "100010";
    table.VRadioName = "first";
    ASSERT_TRUE(table.InsertByNo(1));
    ASSERT_TRUE(table.LoadByNo(1));
    EXPECT_EQ(table.VID, "100010");
    EXPECT_EQ(table.GetNewID(100000), 100002);
}

TEST_F(RadioTableTest, LocationLists)
{
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"", {}},
        {"mms://a", {"mms://a"}},
        {"mms://a||http://b", {"mms://a", "http://b"}},
        {"mms://a||", {"mms://a", ""}},
        {"||x", {"", "x"}},
    };
    for (const auto &[text, list] : cases) {
        EXPECT_EQ(ferlio::SplitList(text), list) << text;
        EXPECT_EQ(ferlio::JoinList(list), text) << text;
    }
}

TEST_F(RadioTableTest, FindsIgnoreLetterCaseAndStartAfterALine)
{
    writeUser("100001\tAlpha\tmms://ONE\r\n100002\tРадио Мир\thttp://two\r\n100003\tgamma\thttp://x\r\n"
              "100004\tGamma Two\thttp://x2\r\n");
    openUser();
    EXPECT_EQ(table.FindByNameUrl("ALPHA", ""), 1);
    EXPECT_EQ(table.VID, "100001");
    EXPECT_EQ(table.VRadioName, "alpha");
    EXPECT_EQ(table.FindByNameUrl("nobody", "mms://one"), 2);
    EXPECT_EQ(table.VStreamURL, "mms://one");
    EXPECT_EQ(table.FindByNameUrl("радио мир", "HTTP://TWO"), 3);
    EXPECT_EQ(table.VID, "100002");
    EXPECT_EQ(table.FindByNameUrl("nobody", ""), 0);
    EXPECT_EQ(table.FindName("GAMMA", 0), 3);
    EXPECT_EQ(table.FindName("gamma", 3), 4);
    EXPECT_EQ(table.VRadioName, "Gamma Two");
    EXPECT_EQ(table.FindName("gamma", 4), 0);
    EXPECT_EQ(table.FindUrl("X2", 0), 4);
    EXPECT_EQ(table.FindName("мир", 0), 2);
}

// Line numbers of every kind of line end, empty lines among them, and Unicode folding of names
// whose lower case is ASCII (the Kelvin sign) or not (Cyrillic).
TEST_F(RadioTableTest, FindsGiveTheLineNumbersOfEveryLineEnd)
{
    struct Case {
        std::string bytes, needle;
        int after, line;
    } cases[] = {
        {"1\tA\tu\r2\tB\tu\r3\tTarget\tu\r", "target", 0, 3},
        {"1\tA\tu\n\n\r\n3\tTarget\tu", "TARGET", 0, 4},
        {"1\tA\tu\n\r2\tTarget\tu\r\n", "target", 0, 3},
        {"1\tTarget\tu\r\n2\tTarget\tu\r\n", "target", 1, 2},
        {"1\tA\ttarget\r\n2\tB\tu\r\n", "target", 0, 0},
        {"1\tA\tu\r\n2\t\xE2\x84\xAA" "elvin\tu\r\n", "kelvin", 0, 2},
        {"1\tA\tu\r\n2\tKelvin\tu\r\n", "\xE2\x84\xAA" "elvin", 0, 2},
        {"1\tA\tu\n2\t\xD0\x9C\xD0\x98\xD0\xA0\tu\n", "\xD0\xBC\xD0\xB8\xD1\x80", 0, 2},
        {"", "a", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        writeUser(c.bytes);
        ferlio::SelectTableForId(table, 100001);
        EXPECT_EQ(table.FindName(c.needle, c.after), c.line);
    }
}

// The finds read the text file as it is, before any check of the index has normalised it: line
// numbers still count records.
TEST_F(RadioTableTest, FindsCountLinesOfAnyEnding)
{
    writeUser("\xEF\xBB\xBF"
              "100001\tAlpha\thttp://a\n100002\tBeta\thttp://b\r100003\tGamma\thttp://c\r\n"
              "100004\tDelta\thttp://d");
    ferlio::SelectTableForId(table, 100001);
    EXPECT_EQ(table.FindByNameUrl("alpha", ""), 1);
    EXPECT_EQ(table.VID, "100001");
    EXPECT_EQ(table.FindUrl("http://c", 0), 3);
    EXPECT_EQ(table.FindName("delta", 3), 4);
    EXPECT_EQ(table.VStreamURL, "http://d");
    ASSERT_TRUE(table.Open());
    ASSERT_TRUE(table.LoadByNo(4));
    EXPECT_EQ(table.VRadioName, "Delta");
}

// LF CR and CR CR LF each end two lines, the second empty; a table without a last line end.
TEST_F(RadioTableTest, FindsCountEmptyLinesBetweenEndings)
{
    writeUser("100001\tAlpha\ta\n\r100002\tBeta\tb\r\r\n100003\tGamma\tc\n\n100004\tDelta\td");
    ferlio::SelectTableForId(table, 100001);
    const struct {
        const char *name;
        int after;
        int line;
    } cases[] = {{"alpha", 0, 1}, {"beta", 0, 3}, {"gamma", 3, 5}, {"delta", 5, 7}, {"delta", 7, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.FindName(c.name, c.after), c.line);
    }
    EXPECT_EQ(table.FindUrl("D", 0), 7);
    EXPECT_EQ(table.VRadioName, "Delta");
}

TEST_F(RadioTableTest, EncipheredSystemTableReadsAnyBytes)
{
    // Look for a record whose cipher text holds a CR LF, the case a line reader would break.
    std::string tricky;
    for (int i = 0; tricky.empty() && i < 400000; ++i) {
        std::string line =
            "7\tStation " + std::to_string(i) + "\t\t\t\t\t\t\t\t\t\t\t\t\thttp://s/" + std::to_string(i);
        if (ferlio::EncipherRecord(line).find("\r\n") != std::string::npos)
            tricky = line;
    }
    ASSERT_FALSE(tricky.empty());
    std::vector<std::string> plain = {"3\tThree\tNews\t\t\t\t\t\t\t\t\t\t\t\thttp://three", tricky,
                                      "9\t电台\t\t\t\t\t\t\t\t\t\t\t\t\tmms://nine"};
    ferlio::SelectTableForId(table, 5);
    EXPECT_TRUE(table.Encry());
    EXPECT_FALSE(table.NeedCheckIndex());
    ASSERT_TRUE(table.Open());
    for (const std::string &line : plain)
        ASSERT_TRUE(table.AppendRecord(ferlio::EncipherRecord(line)));
    table.Close();
    for (bool dropIndex : {false, true}) {
        if (dropIndex) {
            std::remove(table.IdpName().c_str());
            std::remove(table.IdiName().c_str());
        }
        ASSERT_TRUE(table.Open());
        EXPECT_EQ(table.RecordCount(), 3) << dropIndex;
        for (const std::string &line : plain) {
            int id = ferlio::TTextTable::RecordId(line);
            ASSERT_TRUE(table.LoadByID(id)) << id;
            EXPECT_EQ(table.BuildRecord(), line);
        }
        table.Close();
    }
}

TEST_F(RadioTableTest, LegacyCodePageTableIsReadAndConvertedToUtf8)
{
    ferlio::SetCurLanguage("chs");
    std::string name = "中文电台";
    writeUser("100001\t" + platform::fromUtf8(name, "CP936") + "\thttp://a\r\n");
    openUser();
    ASSERT_TRUE(table.LoadByID(100001));
    EXPECT_EQ(table.VRadioName, name);
    EXPECT_EQ(platform::readFile(ferlio::GetUserDataFile()).value(), "100001\t" + name + "\thttp://a\r\n");
    EXPECT_EQ(table.FindName("电台", 0), 1);

    // The system table's bodies decipher to the same legacy bytes.
    ferlio::SelectTableForId(table, 3);
    ASSERT_TRUE(table.Open());
    ASSERT_TRUE(
        table.AppendRecord(ferlio::EncipherRecord("3\t" + platform::fromUtf8(name, "CP936") + "\thttp://b")));
    table.Close();
    ASSERT_TRUE(table.Open());
    ASSERT_TRUE(table.LoadByID(3));
    EXPECT_EQ(table.VRadioName, name);
    EXPECT_EQ(table.VStreamURL, "http://b");
}

} // namespace
