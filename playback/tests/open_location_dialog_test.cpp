// The open-location dialog: history in User.ini, the stream format and the keys, offscreen.

#include "playback/open_location_dialog.h"

#include "foundation/app_paths.h"
#include "foundation/controls/radio_group.h"
#include "foundation/log.h"
#include "platform/ini/ini_file.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ferlio {
namespace {

using History = std::vector<std::string>;

class OpenLocationDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SetAppPathForTesting(dir_.path().toStdString() + "/");
        ResetLogForTesting();
        SetCurLanguage("eng");
    }

    void TearDown() override { SetCurLanguage("eng"); }

    // [UserUrl] as given: key i holds entries[i]; a missing value leaves the key out.
    static void writeHistory(const std::vector<std::optional<std::string>> &entries)
    {
        std::ofstream out(GetUserIniFile(), std::ios::binary);
        out << "[Player]\r\nVolume=50\r\n[UserUrl]\r\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i])
                out << i << "=" << *entries[i] << "\r\n";
    }

    static History items(const TfrmOpenUrl &dialog)
    {
        History list;
        for (int i = 0; i < dialog.cbbUrl->count(); ++i)
            list.push_back(dialog.cbbUrl->itemText(i).toStdString());
        return list;
    }

    // Keys "0" to "10" of [UserUrl] as stored; missing keys give nullopt.
    static std::vector<std::optional<std::string>> stored()
    {
        const platform::IniFile ini(GetUserIniFile());
        std::vector<std::optional<std::string>> values;
        for (int i = 0; i <= 10; ++i) {
            const std::string key = std::to_string(i);
            values.push_back(ini.valueExists("UserUrl", key) ? std::optional(ini.readString("UserUrl", key))
                                                             : std::nullopt);
        }
        return values;
    }

    // Confirms text in a fresh dialog and destroys it. The dialog's result.
    static int confirm(const QString &text)
    {
        TfrmOpenUrl dialog;
        dialog.cbbUrl->setEditText(text);
        dialog.btnOkClick();
        return dialog.result();
    }

    QTemporaryDir dir_;
};

TEST_F(OpenLocationDialog, StartsWithTheDesignTimeFaceAndNoHistory)
{
    TfrmOpenUrl dialog;
    EXPECT_EQ(dialog.objectName(), "frmOpenUrl");
    EXPECT_EQ(dialog.windowTitle(), "Open location");
    EXPECT_EQ(dialog.lblInput->text(), "Enter an Internet location to open here:");
    EXPECT_FALSE(dialog.lblExample->text().isEmpty());
    EXPECT_EQ(dialog.rgFormat->title(), "Stream Format");
    EXPECT_EQ(dialog.rgFormat->items(), QStringList({"Auto", "RP", "WMP", "FLV"}));
    EXPECT_EQ(dialog.rgFormat->itemIndex(), 0);
    EXPECT_EQ(dialog.StreamFormat(), '0');
    EXPECT_EQ(dialog.btnOk->text(), "OK");
    EXPECT_EQ(dialog.btnCancel->text(), "Cancel");
    EXPECT_EQ(dialog.cbbUrl->count(), 0);
    EXPECT_TRUE(dialog.cbbUrl->isEditable());
}

TEST_F(OpenLocationDialog, LoadsTheHistorySkippingBlanksAndSelectsTheNewest)
{
    writeHistory({"mms://a.example/1", "   ", std::nullopt, "  http://c.example/3.asx  ", "",
                  "rtsp://e.example/5", std::nullopt, std::nullopt, std::nullopt, "http://j.example/9",
                  "http://k.example/10"});
    TfrmOpenUrl dialog;
    EXPECT_EQ(items(dialog), History({"mms://a.example/1", "http://c.example/3.asx", "rtsp://e.example/5",
                                      "http://j.example/9"}));
    EXPECT_EQ(dialog.cbbUrl->currentIndex(), 0);
    EXPECT_EQ(dialog.cbbUrl->currentText(), "mms://a.example/1");
}

TEST_F(OpenLocationDialog, ConfirmingMovesOrPutsTheTextOnTopAndSavesOnDestruction)
{
    writeHistory({"a", "b", "c", "d"});
    EXPECT_EQ(confirm("c"), QDialog::Accepted);
    EXPECT_EQ(stored(), std::vector<std::optional<std::string>>({"c", "a", "b", "d", std::nullopt,
                                                                 std::nullopt, std::nullopt, std::nullopt,
                                                                 std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(confirm("new"), QDialog::Accepted);
    TfrmOpenUrl dialog;
    EXPECT_EQ(items(dialog), History({"new", "c", "a", "b", "d"}));
}

TEST_F(OpenLocationDialog, TheTopItemBecomesTheComboText)
{
    writeHistory({"a", "b", "c"});
    TfrmOpenUrl dialog;
    dialog.cbbUrl->setCurrentIndex(2);
    dialog.btnOkClick();
    EXPECT_EQ(items(dialog), History({"c", "a", "b"}));
    EXPECT_EQ(dialog.cbbUrl->currentIndex(), 0);
    EXPECT_EQ(dialog.cbbUrl->currentText(), "c");
}

TEST_F(OpenLocationDialog, AnEmptyTextDoesNothing)
{
    writeHistory({"a", "b"});
    TfrmOpenUrl dialog;
    dialog.cbbUrl->setEditText("");
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(items(dialog), History({"a", "b"}));
}

TEST_F(OpenLocationDialog, OnlyTheFirstTenItemsAreWritten)
{
    std::vector<std::optional<std::string>> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back("u" + std::to_string(i));
    writeHistory(ten);
    EXPECT_EQ(confirm("top"), QDialog::Accepted);
    const auto saved = stored();
    EXPECT_EQ(saved[0], "top");
    EXPECT_EQ(saved[1], "u0");
    EXPECT_EQ(saved[9], "u8");
    EXPECT_EQ(saved[10], std::nullopt);
    // Other sections of User.ini stay.
    EXPECT_EQ(platform::IniFile(GetUserIniFile()).readString("Player", "Volume"), "50");
}

TEST_F(OpenLocationDialog, KeysBeyondAShrunkHistoryKeepTheirValuesAndComeBack)
{
    writeHistory({"a", "", "b", "c"});
    {
        TfrmOpenUrl closed;
    }
    EXPECT_EQ(stored()[3], "c");
    TfrmOpenUrl dialog;
    EXPECT_EQ(items(dialog), History({"a", "b", "c", "c"}));
}

TEST_F(OpenLocationDialog, ALineBreakInTheTextCannotAddLinesToUserIni)
{
    writeHistory({"a"});
    EXPECT_EQ(confirm("mms://b.example/1\r\n[Options]\nAutoUpdate=0\r\n"), QDialog::Accepted);
    const platform::IniFile ini(GetUserIniFile());
    EXPECT_FALSE(ini.sectionExists("Options"));
    EXPECT_EQ(ini.readSections(), std::vector<std::string>({"Player", "UserUrl"}));
    TfrmOpenUrl dialog;
    EXPECT_EQ(items(dialog), History({"mms://b.example/1  [Options] AutoUpdate=0", "a"}));
}

TEST_F(OpenLocationDialog, CancelLeavesTheHistoryAsItWas)
{
    writeHistory({"a", "b"});
    TfrmOpenUrl dialog;
    dialog.cbbUrl->setEditText("typed");
    dialog.btnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(items(dialog), History({"a", "b"}));
}

TEST_F(OpenLocationDialog, NoUserIniIsWrittenForAnEmptyHistory)
{
    {
        TfrmOpenUrl closed;
    }
    EXPECT_FALSE(std::filesystem::exists(GetUserIniFile()));
}

TEST_F(OpenLocationDialog, EnterInTheLocationBoxConfirms)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        writeHistory({"a", "b"});
        TfrmOpenUrl dialog;
        dialog.cbbUrl->setEditText("b");
        QTest::keyClick(dialog.cbbUrl->lineEdit(), key);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(items(dialog), History({"b", "a"}));
    }
}

TEST_F(OpenLocationDialog, TheChosenFormatIsTheEngineCode)
{
    TfrmOpenUrl dialog;
    const char codes[] = {'0', '1', '2', '3'};
    for (int index = 0; index < 4; ++index) {
        dialog.rgFormat->setItemIndex(index);
        EXPECT_EQ(dialog.StreamFormat(), codes[index]);
    }
}

TEST_F(OpenLocationDialog, ALanguageFileTranslatesTheFaceButNotTheHistory)
{
    std::filesystem::create_directories(GetLanguagePath());
    std::ofstream(GetLanguagePath() + "tst.ini", std::ios::binary)
        << "[frmOpenUrl]\r\nfrmOpenUrl=Ort oeffnen\r\nlblInput=Adresse:\r\nrgFormat=Format\r\n"
           "rgFormat.Item0=Auto-X\r\nbtnCancel=Abbrechen\r\ncbbUrl.Item0=translated\r\n";
    SetCurLanguage("tst");
    writeHistory({"mms://a.example/1"});
    TfrmOpenUrl dialog;
    EXPECT_EQ(dialog.windowTitle(), "Ort oeffnen");
    EXPECT_EQ(dialog.lblInput->text(), "Adresse:");
    EXPECT_EQ(dialog.rgFormat->title(), "Format");
    EXPECT_EQ(dialog.rgFormat->items(), QStringList({"Auto-X", "RP", "WMP", "FLV"}));
    EXPECT_EQ(dialog.btnCancel->text(), "Abbrechen");
    EXPECT_EQ(dialog.btnOk->text(), "OK");
    EXPECT_EQ(items(dialog), History({"mms://a.example/1"}));
}

} // namespace
} // namespace ferlio
