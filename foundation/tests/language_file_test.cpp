#include "foundation/app_paths.h"
#include "foundation/lang_messages.h"
#include "foundation/lang_strings.h"
#include "foundation/language_file.h"
#include "foundation/language_names.h"
#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ferlio {
namespace {

class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(dir_.path().toStdString() + "/");
        ResetLogForTesting();
        QDir(dir_.path()).mkpath("Language");
        SetCurLanguage("eng");
        ResetLangStringsForTesting();
    }
    void TearDown() override
    {
        ResetLangStringsForTesting();
        SetLangMessages({});
    }

    void writeLanguage(const std::string &code, const QByteArray &bytes)
    {
        QFile file(QString::fromStdString(GetLanguagePath() + code + ".ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::string errorLog() const
    {
        QFile file(QString::fromStdString(ErrorLogFileName()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QTemporaryDir dir_;
};

TEST_F(LanguageFileTest, NonEmptyKeysReplaceEntriesAndEmptyOnesKeepThem)
{
    writeLanguage("eng", "[Strings]\r\n7=Quit %s\r\n8=\r\n100=Aufnahme\r\n");
    EXPECT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(7), "Quit %s");
    EXPECT_EQ(LangStrings(8), "Start Record");
    EXPECT_EQ(LangStrings(100), "Aufnahme");
}

TEST_F(LanguageFileTest, NamedMessagesComeFromTheFileOrTheirEnglishText)
{
    writeLanguage("eng", "[Messages]\r\nDiskFull=Disque plein : %s\r\nBadPlaces=Sans %s ni %d\r\nEmpty=\r\n");
    ASSERT_TRUE(LoadLanguageStrings());
    struct Case {
        const char *key;
        const char *english;
        std::string expected;
    };
    const Case cases[] = {
        {"DiskFull", "The disk is full: %s", "Disque plein : /rec.wav"},
        {"BadPlaces", "Only %s", "Only /rec.wav"},
        {"Empty", "Nothing %s", "Nothing /rec.wav"},
        {"Missing", "Missing %s", "Missing /rec.wav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LangMessage(c.key, c.english, {"/rec.wav"}), c.expected);
    }
    writeLanguage("eng", "[Strings]\r\n");
    ASSERT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangMessage("DiskFull", "The disk is full: %s", {"x"}), "The disk is full: x");
}

TEST_F(LanguageFileTest, MissingOrEmptyFileKeepsDefaultsAndSucceeds)
{
    EXPECT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(1), "Question");
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\r\n\r\n"), QByteArray("[Strings]\n")}) {
        writeLanguage("eng", bytes);
        EXPECT_TRUE(LoadLanguageStrings());
        EXPECT_EQ(LangStrings(1), "Question");
        EXPECT_EQ(LangStrings(145), "Manually update data");
    }
}

TEST_F(LanguageFileTest, FileNameMayDifferInLetterCase)
{
    writeLanguage("ENG", "[Strings]\n1=Frage\n");
    EXPECT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(1), "Frage");
}

TEST_F(LanguageFileTest, TranslationWithOtherPlaceholdersIsIgnoredAndLogged)
{
    writeLanguage("eng", "[Strings]\n7=Exit %s%s%n\n24=Balance %d%% left\n27=Volume %s\n28=Exit %s now?\n");
    EXPECT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(7), "Exit %s");
    EXPECT_EQ(LangStrings(24), "Balance %d%% left");
    EXPECT_EQ(LangStrings(27), "Volume:%d%%");
    EXPECT_EQ(LangStrings(28), "Exit %s now?");
    EXPECT_NE(errorLog().find("Language string 7 ignored"), std::string::npos);
    EXPECT_NE(errorLog().find("Language string 27 ignored"), std::string::npos);
}

TEST_F(LanguageFileTest, BinaryFileIsRefusedWithoutChangingEntries)
{
    QByteArray bytes("[Strings]\n1=Frage\n");
    bytes.append(QByteArray(4096, '\0'));
    writeLanguage("eng", bytes);
    EXPECT_FALSE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(1), "Question");
    EXPECT_NE(errorLog().find("Language file cannot be read"), std::string::npos);
}

TEST_F(LanguageFileTest, AFileChangedOnDiskOrAnotherLanguageIsReadAgain)
{
    writeLanguage("eng", "[Strings]\r\n100=Aufnahme\r\n");
    writeLanguage("deu", "[Strings]\r\n100=Enregistrement\r\n");
    ASSERT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(100), "Aufnahme");
    EXPECT_EQ(OpenLanguageFile(), OpenLanguageFile());

    // The same length within the same second: only the bytes differ.
    writeLanguage("eng", "[Strings]\r\n100=Aufnehme\r\n");
    ASSERT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(100), "Aufnehme");

    SetCurLanguage("deu");
    ASSERT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(100), "Enregistrement");

    // Unusable after a good read: refused, and the good read is not used again.
    QByteArray bytes("[Strings]\n100=Frage\n");
    bytes.append(QByteArray(4096, '\0'));
    writeLanguage("deu", bytes);
    EXPECT_FALSE(LoadLanguageStrings());
    EXPECT_FALSE(OpenLanguageFile()->usable());
}

TEST_F(LanguageFileTest, GbkFilesAreDecoded)
{
    const QByteArray gbk("\xD6\xD0\xCE\xC4"); // "中文" in GBK
    const std::string utf8("\xE4\xB8\xAD\xE6\x96\x87");
    SetCurLanguage("chs");
    writeLanguage("chs", "[Strings]\n1=" + gbk + "\n");
    EXPECT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(1), utf8);

    // A file whose font charset says GBK reads as GBK whatever the language code.
    SetCurLanguage("eng");
    writeLanguage("eng", "[Font]\nFontCharset=134\n[Strings]\n2=" + gbk + "\n");
    EXPECT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(2), utf8);
}

TEST_F(LanguageFileTest, HugeFileLoadsTheNumberedKeysOnly)
{
    QByteArray bytes("[Strings]\n");
    for (int n = 10000; n >= 1; --n)
        bytes += QByteArray::number(n) + "=text " + QByteArray::number(n) + "\n";
    writeLanguage("eng", bytes);
    EXPECT_TRUE(LoadLanguageStrings());
    EXPECT_EQ(LangStrings(1), "text 1");
    EXPECT_EQ(LangStrings(145), "text 145");
    EXPECT_EQ(LangStrings(7), "Exit %s"); // "text 7" lacks the %s
    EXPECT_EQ(LangStrings(146), "");
}

TEST(LangFormat, FillsPlaceholdersInOrder)
{
    ResetLangStringsForTesting();
    EXPECT_EQ(LangFormat(7, {"Ferlio"}), "Exit Ferlio");
    EXPECT_EQ(LangFormat(24, {"30"}), "Equation:30%Left");
    EXPECT_EQ(LangFormat(128, {"128", "42"}), "128 kbit, 42 frames");
    EXPECT_EQ(LangFormat(128, {}), " kbit,  frames");
    EXPECT_FALSE(LangPlaceholders("100%").has_value());
}

TEST(LanguageNames, ListStartsWithOwnLanguageAndHoldsNoDuplicates)
{
    std::vector<std::string> list = {"left over"};
    GetLanguageList(list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "English ");
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size());
    EXPECT_NE(std::find(list.begin(), list.end(), "Chinese "), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "Albanian"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "left over"), list.end());
    EXPECT_EQ(GetLanguageName(2052), "Chinese (PRC)");
    EXPECT_EQ(GetLanguageName(999), "Language Neutral");
}

} // namespace
} // namespace ferlio
