#include "channels/music_list_box.h"
#include "channels/playlist_window.h"
#include "channels/set_channel_dialog.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "platform/fs/files.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

class PlaylistWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        ASSERT_TRUE(WriteSampleTree(GetDataPath()));
        window = std::make_unique<TfrmPlayList>(host);
        window->resize(250, 400);
        window->show();
        QApplication::setActiveWindow(window.get());
        window->LoadTree(-1, -1);
        tree().LoadAllGroups();
        window->rtvRadio->expandAll();
        window->rtvRadio->setFocus();
    }
    ChannelTree &tree() { return window->Tree(); }
    ChannelNode *group(int key) { return tree().FindGroupByKey(key); }
    ChannelNode *first(int key) { return group(key)->children.at(0).get(); }
    QPoint centre(ChannelNode *node)
    {
        return window->rtvRadio->visualRect(window->rtvRadio->Model().indexOf(node)).center();
    }
    void select(ChannelNode *node) { window->rtvRadio->Select(node); }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    FakePlaylistHost host;
    std::unique_ptr<TfrmPlayList> window;
};

TEST_F(PlaylistWindowTest, MenuEnablingFollowsTheSelection)
{
    struct Case {
        const char *name;
        std::function<ChannelNode *()> node;
        bool cut, addRadio, modifyRadio, modifyGroup, addFavoriteShown;
    } cases[] = {
        {"system channel", [&] { return first(5); }, false, true, true, false, true},
        {"fixed channel", [&] { return first(-20); }, false, false, true, false, true},
        {"user group", [&] { return group(-101); }, true, true, false, true, true},
        {"favourite", [&] { return first(-99); }, true, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.node());
        window->UpdateTreeMenu();
        EXPECT_EQ(window->nCut->isEnabled(), c.cut);
        EXPECT_EQ(window->nDelete->isEnabled(), c.cut);
        EXPECT_EQ(window->nAddRadio->isEnabled(), c.addRadio);
        EXPECT_EQ(window->nAddGroup->isEnabled(), c.addRadio);
        EXPECT_EQ(window->nModifyRadio->isEnabled(), c.modifyRadio);
        EXPECT_EQ(window->nSetChannel->isEnabled(), c.modifyRadio);
        EXPECT_EQ(window->nModifyGroup->isEnabled(), c.modifyGroup);
        EXPECT_EQ(window->nAddFavorite->isVisible(), c.addFavoriteShown);
        EXPECT_EQ(window->nRemoveFavorite->isVisible(), !c.addFavoriteShown);
    }
    EXPECT_FALSE(window->nPaste->isEnabled());
    EXPECT_EQ(window->nCut->shortcut(), QKeySequence("Ctrl+X"));
    EXPECT_EQ(window->nFindNext->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(window->nPlay->shortcut(), QKeySequence(Qt::Key_Return));
}

TEST_F(PlaylistWindowTest, MenuItemsTakeTheKeysTheirMenusName)
{
    struct Case {
        QAction *action;
        const char *key;
    };
    TMusicListBox &list = *window->lstMusic;
    const Case tree[] = {
        {window->nAddFavorite, "Ctrl+O"}, {window->nRemoveFavorite, "Ctrl+O"},
        {window->nProgramList, "Ctrl+L"}, {window->nCut, "Ctrl+X"},
        {window->nCopy, "Ctrl+C"},        {window->nPaste, "Ctrl+V"},
        {window->nIncorporate, "Ctrl+I"}, {window->nFind, "Ctrl+F"},
        {window->nSetChannel, "Ctrl+H"},  {window->nAddRadio, "Ctrl+A"},
        {window->nModifyRadio, "Ctrl+M"}, {window->nAddGroup, "Ctrl+G"},
        {window->nModifyGroup, "Ctrl+Y"}, {window->nTestRadio, "Ctrl+T"},
        {window->nSort, "Ctrl+S"},
    };
    for (const Case &c : tree) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        EXPECT_EQ(c.action->shortcut(), QKeySequence(c.key));
    }
    // The music list handles its keys itself, from the key each item keeps.
    const Case music[] = {
        {list.nAddFiles, "Alt+A"},   {list.nAddFolder, "Alt+D"}, {list.nClearAll, "Ctrl+E"},
        {list.nSelectAll, "Ctrl+A"}, {list.nFind, "Ctrl+F"},     {list.nViewFileInfo, "Alt+I"},
        {list.nRename, "Alt+C"},
    };
    for (const Case &c : music) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        EXPECT_EQ(c.action->data().toString(), c.key);
        EXPECT_TRUE(c.action->text().endsWith("\t" + QKeySequence(c.key).toString(QKeySequence::NativeText)));
    }
}

TEST_F(PlaylistWindowTest, DoubleClickPlaysAndClickModePlaysOnOneClick)
{
    ChannelNode *alpha = first(5);
    window->Dialogs().ShowSetChannelDialog("");
    QTest::mouseClick(window->rtvRadio->viewport(), Qt::LeftButton, {}, centre(alpha));
    QTest::mouseDClick(window->rtvRadio->viewport(), Qt::LeftButton, {}, centre(alpha));
    EXPECT_EQ(host.played, std::vector<int> {1});
    EXPECT_EQ(host.playNotices, 1);
    EXPECT_EQ(tree().PlayingNode(), alpha);
    // A click tells the shown dialogs about the selection.
    EXPECT_EQ(window->Dialogs().SetChannel()->NewEdit->text(), "1-Alpha");

    // Enter plays the selection without telling the plan list.
    select(group(5)->children.at(1).get());
    QTest::keyClick(window->rtvRadio, Qt::Key_Return);
    EXPECT_EQ(host.played, (std::vector<int> {1, 2}));
    EXPECT_EQ(host.playNotices, 1);

    window->SetClickMode(true);
    EXPECT_TRUE(window->GetClickMode());
    EXPECT_TRUE(window->nClickMode->isChecked());
    ChannelNode *beta = group(5)->children.at(1).get();
    QTest::mouseClick(window->rtvRadio->viewport(), Qt::LeftButton, {}, centre(beta));
    EXPECT_EQ(host.played, (std::vector<int> {1, 2, 2}));
    EXPECT_EQ(host.playNotices, 2);
}

TEST_F(PlaylistWindowTest, ShortcutsCutAndPaste)
{
    select(first(-101));
    QTest::keyClick(window->rtvRadio, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(window->Commands().ClipboardNode(), first(-101));
    select(group(-99));
    QTest::keyClick(window->rtvRadio, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(group(-101)->children.empty());
    EXPECT_EQ(group(-99)->children.size(), 2u);
    // Ctrl+O adds to or removes from the favourites, whichever item the selection shows.
    select(first(5));
    QTest::keyClick(window->rtvRadio, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(group(-99)->children.back()->caption, "Alpha");
    EXPECT_EQ(group(-99)->children.size(), 3u);
    select(group(-99)->children.back().get());
    QTest::keyClick(window->rtvRadio, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(group(-99)->children.size(), 2u);
    // Ctrl+Delete in the tree deletes a removable node only.
    select(first(5));
    QTest::keyClick(window->rtvRadio, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(group(5)->children.size(), 2u);
    select(first(-99));
    QTest::keyClick(window->rtvRadio, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(group(-99)->children.size(), 1u);
}

TEST_F(PlaylistWindowTest, DropsInsideTheTreeFollowTheRules)
{
    auto drop = [&](ChannelNode *dragged, ChannelNode *target) {
        select(dragged);
        QMimeData data;
        data.setData(kTreeNodeMime, {});
        QPoint at = target ? centre(target) : QPoint(5, window->rtvRadio->viewport()->height() - 3);
        QWidget *viewport = window->rtvRadio->viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    drop(group(-101), first(5)); // a top-level group onto a channel: nothing
    EXPECT_EQ(tree().Model().Top(3), group(-101));
    EXPECT_FALSE(tree().treeModified);
    drop(group(-101), group(5));
    EXPECT_EQ(tree().Model().Top(0), group(-101));
    drop(first(-101), first(-99));
    EXPECT_TRUE(group(-101)->children.empty());
    EXPECT_EQ(first(-99)->caption, "Mine one");
    EXPECT_TRUE(tree().treeModified);
}

TEST_F(PlaylistWindowTest, TheFindHitIsPaintedInTheSkinColours)
{
    window->SetTreeColors(QColor(0, 200, 0), QColor(200, 0, 0), QColor(255, 255, 255));
    ASSERT_TRUE(window->Commands().FindNode({"beta", 1, false, 0}, true));
    ChannelNode *beta = group(5)->children.at(1).get();
    select(group(-101)); // the selection's own colours must not hide the hit
    QRect rect = window->rtvRadio->visualRect(window->rtvRadio->Model().indexOf(beta));
    QImage image = window->rtvRadio->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(rect.right() - 2, rect.center().y()), QColor(200, 0, 0));
    window->Commands().ResetFind();
    image = window->rtvRadio->viewport()->grab().toImage();
    EXPECT_NE(image.pixelColor(rect.right() - 2, rect.center().y()), QColor(200, 0, 0));
}

TEST_F(PlaylistWindowTest, TreeAndMusicListTakeTurnsAndClosingSaves)
{
    window->SetTreeVisible(false);
    EXPECT_FALSE(window->IsTreeVisible());
    EXPECT_TRUE(window->lstMusic->isVisible());
    EXPECT_EQ(window->MoveNext(3), -1);
    window->SetTreeVisible(true);
    EXPECT_TRUE(window->IsTreeVisible());
    EXPECT_EQ(window->MoveNext(0), 1);

    select(group(-101));
    window->Commands().AddGroup("New");
    window->close();
    EXPECT_EQ(host.calls.back(), "closed");
    EXPECT_FALSE(tree().treeModified);
    EXPECT_NE(platform::readFile(GetDataPath() + "tree_user1.dat").value_or("").find("New"),
              std::string::npos);
}

TEST_F(PlaylistWindowTest, TheManualUpdateNodeShowsTextOneFortyFiveOfTheLanguageInForce)
{
    SetCurLanguage("chs");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    ASSERT_TRUE(WriteSampleTree(GetDataPath()));
    for (const std::string text : {"手动更新数据", "手動更新資料"}) {
        SetLangString(145, text);
        window->LoadTree(-1, -1);
        ChannelNode *node = group(TreeKey::ManualUpdate);
        EXPECT_EQ(node ? node->caption : "<no node>", text);
    }
    ResetLangStringsForTesting();
}

} // namespace
