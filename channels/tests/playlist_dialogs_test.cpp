#include "channels/find_dialog.h"
#include "channels/group_dialog.h"
#include "channels/playlist_window.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "foundation/controls/radio_group.h"
#include "platform/fs/files.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

// The find and group dialogs work on a real playlist window and tree.
class PlaylistDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        ASSERT_TRUE(WriteSampleTree(GetDataPath()));
        window = std::make_unique<TfrmPlayList>(host);
        window->show();
        window->LoadTree(-1, -1);
        tree().LoadAllGroups();
        window->rtvRadio->expandAll();

        FindDialogActions actions;
        actions.treeShown = [this] { return treeShown; };
        actions.findNode = [this](const FindSettings &s, bool h) {
            return window->Commands().FindNode(s, h);
        };
        actions.findMusic = [this](const FindSettings &s, bool) {
            musicSearches.push_back(s.text + "/" + std::to_string(s.direction) + std::to_string(s.matchCase) +
                                    std::to_string(s.mode));
            return false;
        };
        actions.resetFind = [this] { window->Commands().ResetFind(); };
        actions.showMessage = [this](const std::string &text) { messages.push_back(text); };
        find = new TfrmFind(std::move(actions), window.get());

        GroupDialogActions groupActions;
        groupActions.addGroup = [this](const std::string &c) { window->Commands().AddGroup(c); };
        groupActions.renameGroup = [this](const std::string &c) { window->Commands().RenameGroup(c); };
        group = new TfrmGroup(std::move(groupActions), window.get());
    }
    ChannelTree &tree() { return window->Tree(); }
    ChannelNode *news() { return tree().FindGroupByKey(5); }
    ChannelNode *mine() { return tree().FindGroupByKey(-101); }
    ChannelNode *selected() { return window->rtvRadio->Selected(); }
    void search(const QString &text)
    {
        find->show();
        find->edtInput->setText(text);
        QTest::keyClick(find->edtInput, Qt::Key_Return);
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    FakePlaylistHost host;
    std::unique_ptr<TfrmPlayList> window;
    TfrmFind *find = nullptr;
    TfrmGroup *group = nullptr;
    bool treeShown = true;
    std::vector<std::string> musicSearches;
    std::vector<std::string> messages;
};

TEST_F(PlaylistDialogsTest, FindStartsDownVagueAndFocusesTheInput)
{
    EXPECT_EQ(find->windowTitle(), "Find");
    EXPECT_EQ(find->rgTurn->itemIndex(), 1);
    EXPECT_EQ(find->rgMode->itemIndex(), 0);
    EXPECT_FALSE(find->chkMatchCase->isChecked());
    find->show();
    QApplication::setActiveWindow(find);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find->edtInput->hasFocus(); }, 1000));
}

TEST_F(PlaylistDialogsTest, VagueCaseInsensitiveFindSelectsTheNextMatch)
{
    window->rtvRadio->Select(news());
    search("ALP");
    EXPECT_TRUE(messages.empty());
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->caption, "Alpha");
    EXPECT_EQ(window->Commands().FindHit(), selected());
}

TEST_F(PlaylistDialogsTest, MatchCaseAndExactModeNarrowTheFind)
{
    struct Case {
        const char *text;
        bool matchCase;
        int mode;
        bool found;
    } cases[] = {
        {"alp", false, 0, true},   {"alp", true, 0, false},  {"alp", false, 1, false},
        {"alpha", false, 1, true}, {"Alpha", true, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        window->rtvRadio->Select(news());
        find->chkMatchCase->setChecked(c.matchCase);
        find->rgMode->setItemIndex(c.mode);
        search(c.text);
        EXPECT_EQ(messages.empty(), c.found);
    }
}

TEST_F(PlaylistDialogsTest, SearchingUpFromTheFirstNodeShowsCannotFind)
{
    ChannelNode *first = tree().Model().Top(0);
    window->rtvRadio->Select(first);
    find->rgTurn->setItemIndex(0);
    search("beta");
    ASSERT_EQ(messages.size(), 1u) << first->caption;
    EXPECT_EQ(messages[0], "Cannot Find \"beta\"");
    EXPECT_EQ(selected(), first);
    EXPECT_EQ(window->Commands().FindHit(), nullptr);
}

TEST_F(PlaylistDialogsTest, WithTheMusicListShownFindSearchesTheMusic)
{
    treeShown = false;
    find->chkMatchCase->setChecked(true);
    find->rgMode->setItemIndex(1);
    find->rgTurn->setItemIndex(0);
    search("song");
    EXPECT_EQ(musicSearches, std::vector<std::string> {"song/011"});
    EXPECT_EQ(messages, std::vector<std::string> {"Cannot Find \"song\""});
}

TEST_F(PlaylistDialogsTest, CancelClosesAndForgetsTheFindHit)
{
    window->rtvRadio->Select(news());
    search("beta");
    ASSERT_NE(window->Commands().FindHit(), nullptr);
    QTest::mouseClick(find->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(window->Commands().FindHit(), nullptr);
}

TEST_F(PlaylistDialogsTest, FindNextReusesTheDialogSettings)
{
    FindSettings settings;
    EXPECT_FALSE(find->Settings(settings));
    find->edtInput->setText("one");
    find->rgTurn->setItemIndex(0);
    find->chkMatchCase->setChecked(true);
    find->rgMode->setItemIndex(1);
    ASSERT_TRUE(find->Settings(settings));
    EXPECT_EQ(settings.text, "one");
    EXPECT_EQ(settings.direction, 0);
    EXPECT_TRUE(settings.matchCase);
    EXPECT_EQ(settings.mode, 1);
}

TEST_F(PlaylistDialogsTest, GroupOkAddsInModeAAndRenamesInModeM)
{
    window->rtvRadio->Select(mine());
    group->Mode = "A";
    group->show();
    group->SetInput("Jazz");
    QTest::keyClick(group->edtInput, Qt::Key_Return);
    EXPECT_FALSE(group->isVisible());
    ASSERT_EQ(mine()->children.size(), 2u);
    bool added = false;
    for (auto &child : mine()->children)
        added = added || child->caption == "Jazz";
    EXPECT_TRUE(added);

    window->rtvRadio->Select(mine());
    group->Mode = "M";
    group->show();
    group->SetInput("Mine");
    EXPECT_EQ(group->edtInput->selectedText(), "Mine");
    group->edtInput->setText("Ours");
    QTest::mouseClick(group->btnOk, Qt::LeftButton);
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(mine()->caption, "Ours");
}

TEST_F(PlaylistDialogsTest, GroupOkWithAnEmptyInputChangesNothing)
{
    window->rtvRadio->Select(mine());
    group->Mode = "A";
    group->show();
    group->SetInput("");
    QTest::mouseClick(group->btnOk, Qt::LeftButton);
    EXPECT_EQ(mine()->children.size(), 1u);
    EXPECT_TRUE(group->isVisible());
}

} // namespace
