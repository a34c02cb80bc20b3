#include "channels/find_dialog.h"
#include "channels/playlist_frame.h"
#include "channels/playlist_window.h"
#include "channels/rename_dialog.h"
#include "channels/set_channel_dialog.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/skin.h"
#include "platform/fs/files.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

// The window's own find, rename and set-channel dialogs, reached from its lists, menus and frame.
class PlaylistWindowDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareSampleApp(root));
        window = std::make_unique<TfrmPlayList>(host);
        window->show();
        window->LoadTree(-1, -1);
    }
    // The music list shown with files a.mp3 and b.mp3 (on disk), a.mp3 selected.
    void showMusic()
    {
        for (const char *name : {"a.mp3", "b.mp3"}) {
            music.push_back(root + "/" + name);
            ASSERT_TRUE(platform::writeFileAtomically(music.back(), "x"));
        }
        window->SetTreeVisible(false);
        window->lstMusic->Model().ReplaceWith(music);
        window->lstMusic->Refresh();
        window->lstMusic->setCurrentRow(0);
        window->lstMusic->setFocus();
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    FakePlaylistHost host;
    std::unique_ptr<TfrmPlayList> window;
    std::vector<std::string> music;
};

TEST_F(PlaylistWindowDialogsTest, RenameItemRenamesTheSelectedFileAndItsEntry)
{
    showMusic();
    QAction *rename = window->lstMusic->nRename;
    EXPECT_EQ(rename->text().section('\t', 0, 0), "&Rename...");
    EXPECT_EQ(window->lstMusic->pmListMenu->actions().back(), rename);
    QTest::keyClick(window->lstMusic, Qt::Key_C, Qt::AltModifier);
    TfrmRename *dialog = window->Dialogs().Rename();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), window.get());
    EXPECT_EQ(dialog->OldEdit->text().toStdString(), music[0]);
    EXPECT_EQ(dialog->NewEdit->text().toStdString(), music[0]);

    const std::string renamed = root + "/c.mp3";
    dialog->NewEdit->setText(QString::fromStdString(renamed));
    QTest::keyClick(dialog->NewEdit, Qt::Key_Return);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(renamed)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(music[0])));
    EXPECT_EQ(window->lstMusic->Model().entries(), (std::vector<std::string> {renamed, music[1]}));
    EXPECT_TRUE(window->lstMusic->Model().modified());
}

TEST_F(PlaylistWindowDialogsTest, RenameOntoAnExistingFileChangesNothing)
{
    showMusic();
    window->lstMusic->Rename();
    TfrmRename *dialog = window->Dialogs().Rename();
    ASSERT_NE(dialog, nullptr);
    dialog->NewEdit->setText(QString::fromStdString(music[1]));
    QTest::keyClick(dialog->NewEdit, Qt::Key_Return);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(music[0])));
    EXPECT_EQ(window->lstMusic->Model().entries(), music);
}

TEST_F(PlaylistWindowDialogsTest, RenameOfAnEmptyListShowsNoDialog)
{
    window->SetTreeVisible(false);
    window->lstMusic->nRename->trigger();
    EXPECT_EQ(window->Dialogs().Rename(), nullptr);
}

TEST_F(PlaylistWindowDialogsTest, ModifyButtonOfTheFrameRenamesInTheMusicList)
{
    auto skin =
        ReadSkin(std::string(FERLIO_BINARY_DIR) + "/app/Skins/default/", SkinData {}, SkinReadContext {});
    ASSERT_TRUE(skin);
    window->ApplySkin(*skin);
    window->resize(skin->playListFace.size());
    showMusic();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, window->Frame().ButtonRect("bModify").center());
    ASSERT_NE(window->Dialogs().Rename(), nullptr);
    EXPECT_EQ(window->Dialogs().Rename()->OldEdit->text().toStdString(), music[0]);
}

TEST_F(PlaylistWindowDialogsTest, FindNextOfTheMusicListUsesTheWindowsFindDialog)
{
    showMusic();
    window->lstMusic->FindNext(); // no find dialog yet: nothing to search for
    EXPECT_TRUE(host.messages.empty());
    QTest::keyClick(window->lstMusic, Qt::Key_F, Qt::ControlModifier);
    TfrmFind *find = window->Dialogs().Find();
    ASSERT_NE(find, nullptr);
    find->edtInput->setText("b");
    find->hide();
    window->lstMusic->setCurrentRow(0);
    window->lstMusic->FindNext();
    EXPECT_EQ(window->lstMusic->currentRow(), 1);
    EXPECT_EQ(window->lstMusic->Model().findHit(), 1);
    window->lstMusic->FindNext();
    EXPECT_EQ(host.messages, std::vector<std::string> {"Cannot Find \"b\""});
}

TEST_F(PlaylistWindowDialogsTest, SetChannelStoresTheNumberAndTellsTheMainWindow)
{
    ChannelNode *news = window->Tree().FindGroupByKey(5);
    window->Tree().EnsureGroupLoaded(news);
    window->rtvRadio->Select(news->children.at(0).get());
    window->nSetChannel->trigger();
    TfrmSetChannel *dialog = window->Dialogs().SetChannel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->NewEdit->text(), "1-Alpha");
    QTest::mouseClick(dialog->btnSet, Qt::LeftButton);
    EXPECT_EQ(host.calls, std::vector<std::string> {"channel-buttons"});
}

} // namespace
