#include "channels/set_channel_dialog.h"
#include "foundation/app_paths.h"
#include "platform/ini/ini_file.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

class SetChannelDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        QDir().mkpath(QString::fromStdString(root + "/app"));
        SetChannelDialogActions actions;
        actions.loadChannelButtons = [this] { ++reloads; };
        actions.showMessage = [this](const std::string &text) { messages.push_back(text); };
        dialog = std::make_unique<TfrmSetChannel>(std::move(actions), nullptr);
    }
    platform::IniFile ini() { return platform::IniFile(GetUserIniFile()); }
    void writeIni(const std::string &key, const std::string &value)
    {
        ASSERT_TRUE(ini().writeString("Channel", key, value));
    }
    void reopen()
    {
        dialog->hide();
        dialog->show();
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    int reloads = 0;
    std::vector<std::string> messages;
    std::unique_ptr<TfrmSetChannel> dialog;
};

TEST_F(SetChannelDialogTest, HoldsNumbersOneToNinety)
{
    EXPECT_EQ(dialog->windowTitle(), "Set Channel");
    ASSERT_EQ(dialog->NumCmb->count(), 90);
    EXPECT_EQ(dialog->NumCmb->itemText(0), "1");
    EXPECT_EQ(dialog->NumCmb->itemText(89), "90");
}

TEST_F(SetChannelDialogTest, ShowingSelectsTheNumberAfterLastNum)
{
    writeIni("1", "11-First");
    writeIni("4", "44-Fourth");
    struct Case {
        const char *lastNum; // nullptr: no key
        int selected;
        const char *old;
    } cases[] = {
        {nullptr, 0, "11-First"}, {"2", 3, "44-Fourth"},  {"5", 6, ""},
        {"89", 0, "11-First"},    {"200", 0, "11-First"}, {"-7", 0, "11-First"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastNum ? c.lastNum : "none");
        if (c.lastNum)
            writeIni("LastNum", c.lastNum);
        reopen();
        EXPECT_EQ(dialog->NumCmb->currentIndex(), c.selected);
        EXPECT_EQ(dialog->OldEdit->text().toStdString(), c.old);
    }
}

TEST_F(SetChannelDialogTest, ChoosingANumberShowsItsBinding)
{
    writeIni("7", "70-Seven");
    dialog->show();
    dialog->NumCmb->setCurrentIndex(6);
    EXPECT_EQ(dialog->OldEdit->text(), "70-Seven");
    dialog->NumCmb->setCurrentIndex(7);
    EXPECT_EQ(dialog->OldEdit->text(), "");
}

TEST_F(SetChannelDialogTest, SetWritesTheTrimmedNameAndAdvances)
{
    writeIni("4", "44-Fourth");
    writeIni("LastNum", "1");
    dialog->show();
    ASSERT_EQ(dialog->NumCmb->currentIndex(), 2);
    dialog->SetNewName("  12-Radio One  ");
    QTest::mouseClick(dialog->btnSet, Qt::LeftButton);
    EXPECT_EQ(ini().readString("Channel", "3"), "12-Radio One");
    EXPECT_EQ(ini().readInteger("Channel", "LastNum", -1), 2);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(dialog->NumCmb->currentIndex(), 3);
    EXPECT_EQ(dialog->OldEdit->text(), "44-Fourth");
    EXPECT_TRUE(messages.empty());
}

TEST_F(SetChannelDialogTest, SettingNinetySelectsOneAndReopeningToo)
{
    writeIni("1", "11-First");
    dialog->show();
    dialog->NumCmb->setCurrentIndex(89);
    dialog->NewEdit->setText("9-Last");
    QTest::mouseClick(dialog->btnSet, Qt::LeftButton);
    EXPECT_EQ(ini().readString("Channel", "90"), "9-Last");
    EXPECT_EQ(ini().readInteger("Channel", "LastNum", -1), 89);
    EXPECT_EQ(dialog->NumCmb->currentIndex(), 0);
    EXPECT_EQ(dialog->OldEdit->text(), "11-First");
    reopen();
    EXPECT_EQ(dialog->NumCmb->currentIndex(), 0);
}

TEST_F(SetChannelDialogTest, ALineBreakInTheNameDoesNotSplitTheIniLine)
{
    dialog->show();
    dialog->NewEdit->setText("5-Bad\r\nLastNum=77");
    QTest::mouseClick(dialog->btnSet, Qt::LeftButton);
    EXPECT_EQ(ini().readString("Channel", "1"), "5-Bad  LastNum=77");
    EXPECT_EQ(ini().readInteger("Channel", "LastNum", -1), 0);
}

TEST_F(SetChannelDialogTest, AnUnwritableIniShowsAMessageAndStillAdvances)
{
    // A binary file is never overwritten; the write is refused.
    ASSERT_TRUE(platform::IniFile(GetUserIniFile()).usable());
    {
        std::string bytes("\0\1\2binary", 9);
        FILE *f = fopen(GetUserIniFile().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    dialog->show();
    dialog->NewEdit->setText("1-One");
    QTest::mouseClick(dialog->btnSet, Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(dialog->NumCmb->currentIndex(), 1);
}

TEST_F(SetChannelDialogTest, EnterMovesTheFocusToTheNextField)
{
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    dialog->NumCmb->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->NumCmb->hasFocus(); }, 1000));
    QTest::keyClick(dialog->NumCmb, Qt::Key_Return);
    EXPECT_TRUE(dialog->NewEdit->hasFocus());
    QTest::keyClick(dialog->NewEdit, Qt::Key_Return);
    EXPECT_TRUE(dialog->OldEdit->hasFocus());
    QTest::keyClick(dialog->OldEdit, Qt::Key_Enter);
    EXPECT_TRUE(dialog->btnSet->hasFocus());
    EXPECT_EQ(reloads, 0);
}

} // namespace
