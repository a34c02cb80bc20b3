#include "channels/find_dialog.h"
#include "channels/group_dialog.h"
#include "channels/playlist_dialogs.h"
#include "channels/playlist_window.h"
#include "channels/rename_dialog.h"
#include "channels/set_channel_dialog.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

class PlaylistDialogsOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        ASSERT_TRUE(platform::writeFileAtomically(GetDataPath() + "treesys.dat", "2/-1/5/News=news.dat\r\n"));
        ASSERT_TRUE(
            platform::writeFileAtomically(GetDataPath() + "news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n"));
        window = std::make_unique<TfrmPlayList>(host);
        window->LoadTree(-1, -1);
        PlaylistDialogsWiring wiring;
        wiring.setMusicEntry = [this](const std::string &path) { musicEntries.push_back(path); };
        dialogs = std::make_unique<PlaylistDialogs>(*window, std::move(wiring));
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    FakePlaylistHost host;
    std::unique_ptr<TfrmPlayList> window;
    std::unique_ptr<PlaylistDialogs> dialogs;
    std::vector<std::string> musicEntries;
};

TEST_F(PlaylistDialogsOwnerTest, EachDialogIsMadeOnceAndReused)
{
    FindSettings settings;
    EXPECT_FALSE(dialogs->GetFindSettings(settings));
    dialogs->ShowFindDialog();
    TfrmFind *find = dialogs->Find();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->parent(), window.get());
    find->edtInput->setText("alp");
    find->close();
    dialogs->ShowFindDialog();
    EXPECT_EQ(dialogs->Find(), find);
    ASSERT_TRUE(dialogs->GetFindSettings(settings));
    EXPECT_EQ(settings.text, "alp");

    dialogs->ShowSetChannelDialog("1-Alpha");
    TfrmSetChannel *setChannel = dialogs->SetChannel();
    dialogs->ShowSetChannelDialog("2-Beta");
    EXPECT_EQ(dialogs->SetChannel(), setChannel);
    EXPECT_EQ(setChannel->NewEdit->text(), "2-Beta");
}

TEST_F(PlaylistDialogsOwnerTest, GroupDialogModesAndCaption)
{
    dialogs->ShowGroupDialog(true, "News");
    EXPECT_EQ(dialogs->Group()->Mode, "M");
    EXPECT_EQ(dialogs->Group()->edtInput->selectedText(), "News");
    dialogs->ShowGroupDialog(false, {});
    EXPECT_EQ(dialogs->Group()->Mode, "A");
    EXPECT_EQ(dialogs->Group()->edtInput->text(), "");
}

TEST_F(PlaylistDialogsOwnerTest, SelectionSyncReachesOnlyAShownDialog)
{
    dialogs->SetGroupDialogInput("News");
    dialogs->SetChannelDialogName("1-Alpha");
    EXPECT_EQ(dialogs->Group(), nullptr);
    EXPECT_EQ(dialogs->SetChannel(), nullptr);

    dialogs->ShowGroupDialog(false, {});
    dialogs->ShowSetChannelDialog("");
    dialogs->SetGroupDialogInput("News");
    dialogs->SetChannelDialogName("1-Alpha");
    EXPECT_EQ(dialogs->Group()->edtInput->text(), "News");
    EXPECT_EQ(dialogs->SetChannel()->NewEdit->text(), "1-Alpha");

    dialogs->Group()->hide();
    dialogs->SetChannel()->hide();
    dialogs->SetGroupDialogInput("Other");
    dialogs->SetChannelDialogName("2-Other");
    EXPECT_EQ(dialogs->Group()->edtInput->text(), "News");
    EXPECT_EQ(dialogs->SetChannel()->NewEdit->text(), "1-Alpha");
}

TEST_F(PlaylistDialogsOwnerTest, RenameGoesToTheMusicListAndDialogsDieWithTheWindow)
{
    std::string from = root + "/a.mp3", to = root + "/b.mp3";
    ASSERT_TRUE(platform::writeFileAtomically(from, "x"));
    dialogs->ShowRenameDialog(from);
    dialogs->Rename()->NewEdit->setText(QString::fromStdString(to));
    QTest::keyClick(dialogs->Rename()->NewEdit, Qt::Key_Return);
    EXPECT_EQ(musicEntries, std::vector<std::string> {to});

    dialogs->ShowFindDialog();
    window.reset();
    EXPECT_EQ(dialogs->Find(), nullptr);
    EXPECT_EQ(dialogs->Rename(), nullptr);
}

} // namespace
