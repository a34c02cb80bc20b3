#include "channels/playlist_tree_commands.h"
#include "channels/tests/playlist_fake_host.h"
#include "channels/tests/tree_shape.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
using ferlio::testing::child;
using ferlio::testing::shape;

class PlaylistTreeCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        view.resize(200, 300);
        view.show();
        commands.SetDialogHooks(host.dialogHooks());
    }
    void write(const std::string &name, const std::string &bytes)
    {
        ASSERT_TRUE(platform::writeFileAtomically(GetDataPath() + name, bytes));
    }
    std::string file(const std::string &name) const
    {
        return platform::readFile(GetDataPath() + name).value_or("<missing>");
    }
    // The standard fixture: a system group with a sub-group, a second system group, a fixed group,
    // favourites, a user group and an empty user group (no file).
    void loadStandardTree(bool withRecent = false)
    {
        write("treesys.dat", "2/-1/5/News=news.dat\r\n3/-1/6/Music=music.dat\r\n4/-1/-20/Fixed=fixed.dat\r\n"
                             "5/-1/-99/Favorites=fav.dat\r\n" +
                                 std::string(withRecent ? "6/-1/-97/Recent=recent.dat\r\n" : ""));
        write("treeuser.dat", "7/-1/-101/Mine=tree_user1.dat\r\n8/-1/-102/Empty=tree_user2.dat\r\n");
        write("news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n\t1/-1/-1/Sub\r\n\t\t0/-1/2/Beta\r\n");
        write("music.dat", "3/-1/6/Music\r\n\t0/-1/3/Gamma\r\n");
        write("fixed.dat", "4/-1/-20/Fixed\r\n\t0/-1/4/Delta\r\n");
        write("fav.dat", "5/-1/-99/Favorites\r\n\t0/-1/100001/Fav one\r\n");
        write("tree_user1.dat", "7/-1/-101/Mine\r\n\t0/-1/100001/Mine one\r\n\t1/-1/-1/Folder\r\n"
                                "\t\t0/-1/100002/Mine two\r\n");
        tree.LoadTree(-1, -1);
    }
    ChannelNode *group(int key) { return tree.FindGroupByKey(key); }
    ChannelNode *loaded(int key)
    {
        tree.EnsureGroupLoaded(group(key));
        return group(key);
    }
    std::string topCaptions()
    {
        std::string out;
        for (int i = 0; i < view.Model().TopCount(); ++i)
            out += view.Model().Top(i)->caption + ";";
        return out;
    }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    TRadioTreeView view;
    ChannelTree tree {view};
    FakePlaylistHost host;
    PlaylistTreeCommands commands {tree, host};
};

TEST_F(PlaylistTreeCommandsTest, EditingPredicatesFollowTheGroupKind)
{
    loadStandardTree();
    ChannelNode *favorite = child(loaded(-99), {0});
    ChannelNode *mine = child(loaded(-101), {0});
    host.held.insert(child(loaded(-101), {1}));
    struct Case {
        const char *name;
        ChannelNode *node;
        bool fixed, editable, removable;
    } cases[] = {
        {"system group", group(5), false, false, false},
        {"system channel", child(loaded(5), {0}), false, false, false},
        {"fixed channel", child(loaded(-20), {0}), true, false, false},
        {"favourites group", group(-99), false, false, false},
        {"favourite", favorite, false, true, true},
        {"user group", group(-101), false, true, true},
        {"user channel", mine, false, true, true},
        {"held by a tool", child(group(-101), {1}), false, true, false},
        {"nothing", nullptr, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commands.IsInFixedGroup(c.node), c.fixed);
        EXPECT_EQ(commands.IsEditableNode(c.node), c.editable);
        EXPECT_EQ(commands.CanRemoveNode(c.node), c.removable);
    }
}

TEST_F(PlaylistTreeCommandsTest, NextAndPreviousWalkEveryChannelAndWrapPastEmptyGroups)
{
    write("treesys.dat", "2/-1/5/News=news.dat\r\n3/-1/6/Music=music.dat\r\n");
    write("treeuser.dat", "8/-1/-102/Empty=tree_user2.dat\r\n");
    write("news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n\t1/-1/-1/Sub\r\n\t\t0/-1/2/Beta\r\n");
    write("music.dat", "3/-1/6/Music\r\n\t0/-1/3/Gamma\r\n");
    tree.LoadTree(-1, -1);
    ASSERT_TRUE(group(6)->children.empty());
    std::vector<int> forward;
    for (int i = 0; i < 5; ++i)
        forward.push_back(commands.StepChannel(1));
    // Music is read when the walk reaches it; the empty group at the end does not stop the wrap.
    EXPECT_EQ(forward, (std::vector<int> {1, 2, 3, 1, 2}));
    EXPECT_TRUE(view.IsExpanded(child(group(5), {1})));
    std::vector<int> backward;
    for (int i = 0; i < 4; ++i)
        backward.push_back(commands.StepChannel(2));
    EXPECT_EQ(backward, (std::vector<int> {1, 3, 2, 1}));
    EXPECT_EQ(tree.PlayingNode(), child(group(5), {0}));
}

TEST_F(PlaylistTreeCommandsTest, PreviousFromNothingReadsTheLastGroupFirst)
{
    write("treesys.dat", "2/-1/5/News=news.dat\r\n3/-1/6/Music=music.dat\r\n");
    write("news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n");
    write("music.dat", "3/-1/6/Music\r\n\t0/-1/3/Gamma\r\n\t0/-1/4/Last\r\n");
    tree.LoadTree(-1, -1);
    EXPECT_EQ(commands.StepChannel(2), 4);
    EXPECT_EQ(commands.StepChannel(2), 3);
}

TEST_F(PlaylistTreeCommandsTest, StepsGiveNothingInATreeWithoutChannels)
{
    write("treeuser.dat", "8/-1/-102/Empty=tree_user2.dat\r\n");
    tree.LoadTree(-1, -1);
    EXPECT_EQ(commands.StepChannel(1), 0);
    EXPECT_EQ(commands.StepChannel(2), 0);
    EXPECT_EQ(tree.PlayingNode(), nullptr);
}

TEST_F(PlaylistTreeCommandsTest, ThePlayingChannelIsScrolledIntoView)
{
    std::string group = "2/-1/5/Long\r\n";
    for (int i = 1; i <= 60; ++i)
        group += "\t0/-1/" + std::to_string(i) + "/Channel " + std::to_string(i) + "\r\n";
    write("treesys.dat", "2/-1/5/Long=long.dat\r\n");
    write("long.dat", group);
    tree.LoadTree(-1, -1);
    view.resize(200, 200);
    QScrollBar *bar = view.verticalScrollBar();
    for (int i = 0; i < 30; ++i)
        commands.StepChannel(1);
    ChannelNode *playing = tree.PlayingNode();
    ASSERT_EQ(playing->value, 30);
    QRect rect = view.visualRect(view.Model().indexOf(playing));
    EXPECT_GE(rect.top(), 0);
    EXPECT_LE(rect.bottom(), view.viewport()->height());
    EXPECT_GT(bar->value(), 0);
    // Previous from the first channel wraps to the last one and shows it.
    while (tree.PlayingNode()->value != 1)
        commands.StepChannel(2);
    EXPECT_EQ(commands.StepChannel(2), 60);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(PlaylistTreeCommandsTest, PlayedChannelsGoToRecentlyPlayed)
{
    loadStandardTree(true);
    EXPECT_EQ(commands.StepChannel(1), 1);
    EXPECT_EQ(commands.StepChannel(1), 2);
    EXPECT_EQ(shape(group(-97)), "Recent:0\n Beta:2\n Alpha:1\n");
    EXPECT_TRUE(tree.recentChanged);
}

TEST_F(PlaylistTreeCommandsTest, TheMusicListStepsWhenTheTreeIsHidden)
{
    loadStandardTree();
    EXPECT_EQ(commands.MoveNext(0), 1);
    EXPECT_EQ(commands.MoveNext(-1), -1);
    commands.SetTreeShown(false);
    EXPECT_EQ(commands.MoveNext(5), -1);
    EXPECT_EQ(commands.MovePrevious(), -1);
    EXPECT_EQ(host.music, (std::vector<std::string> {"next", "next", "previous"}));
    EXPECT_EQ(tree.PlayingNode(), child(group(5), {0}));
}

TEST_F(PlaylistTreeCommandsTest, PlayingTheSelectionNeedsItUnderThePointer)
{
    loadStandardTree();
    ChannelNode *gamma = child(loaded(6), {0});
    view.Select(gamma);
    commands.PlaySelected(child(loaded(5), {0}), true);
    EXPECT_EQ(host.playNotices, 1);
    EXPECT_TRUE(host.played.empty());
    commands.PlaySelected(gamma, true);
    EXPECT_EQ(host.playNotices, 2);
    EXPECT_EQ(host.played, std::vector<int> {3});
    EXPECT_EQ(tree.PlayingNode(), gamma);
    // The menu's Play does not tell the plan list; a group plays nothing.
    commands.PlaySelected(gamma, false);
    view.Select(group(6));
    commands.PlaySelected(group(6), false);
    EXPECT_EQ(host.playNotices, 2);
    EXPECT_EQ(host.played, (std::vector<int> {3, 3}));
    // Next goes on from the played channel, into the fixed group.
    EXPECT_EQ(commands.StepChannel(1), 4);
}

TEST_F(PlaylistTreeCommandsTest, ManualUpdateRunsOnceAtATime)
{
    SetCurLanguage("chs");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    tree.SetManualUpdateCaption("Update");
    tree.LoadTree(-1, -1);
    ChannelNode *update = group(TreeKey::ManualUpdate);
    ASSERT_NE(update, nullptr);
    view.Select(update);
    host.dialogAnswer = "http://127.0.0.1/pack.zip";
    commands.PlaySelected(update, true);
    EXPECT_EQ(update->caption, "Update......");
    EXPECT_EQ(host.downloads, std::vector<std::string> {"http://127.0.0.1/pack.zip"});
    commands.ManualUpdateData(nullptr, "again.zip");
    EXPECT_EQ(host.dialogInputs.size(), 1u);
    commands.ClearUpdateSuffix();
    EXPECT_EQ(update->caption, "Update");
    // Cancel starts nothing, even with a location handed in.
    host.dialogOk = false;
    host.dialogAnswer.clear();
    commands.ManualUpdateData(nullptr, "dropped.zip");
    EXPECT_EQ(host.dialogInputs.back(), "dropped.zip");
    EXPECT_EQ(host.downloads.size(), 1u);
    // An empty location ends it too.
    host.dialogOk = true;
    commands.ManualUpdateData(nullptr, "");
    EXPECT_EQ(host.downloads.size(), 1u);
    EXPECT_EQ(update->caption, "Update");
}

TEST_F(PlaylistTreeCommandsTest, PasteCopiesAndACutSourceGoesOnlyWhenRemovable)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    ChannelNode *folder = child(mine, {1});
    // Into itself or a descendant: nothing.
    view.Select(mine);
    commands.Copy();
    view.Select(child(folder, {0}));
    commands.Paste();
    EXPECT_EQ(shape(mine), "Mine:0\n Mine one:100001\n Folder:-1\n  Mine two:100002\n");
    EXPECT_FALSE(tree.treeModified);

    // Cut and paste moves.
    ChannelNode *favorites = loaded(-99);
    view.Select(child(mine, {0}));
    commands.Cut();
    view.Select(favorites);
    commands.Paste();
    EXPECT_EQ(shape(mine), "Mine:0\n Folder:-1\n  Mine two:100002\n");
    EXPECT_EQ(shape(favorites), "Favorites:0\n Fav one:100001\n Mine one:100001\n");
    EXPECT_TRUE(tree.treeModified);
    EXPECT_EQ(commands.ClipboardNode(), nullptr);
    EXPECT_EQ(view.Selected(), child(favorites, {1}));

    // A cut source that became non-removable stays.
    ChannelNode *two = child(mine, {0, 0});
    view.Select(two);
    commands.Cut();
    host.held.insert(two);
    view.Select(favorites);
    commands.Paste();
    EXPECT_EQ(shape(mine), "Mine:0\n Folder:-1\n  Mine two:100002\n");
    EXPECT_EQ(favorites->children.size(), 3u);
    EXPECT_FALSE(commands.CutFlag());

    // Cut, then Copy of another node: the copied node stays.
    host.held.clear();
    view.Select(two);
    commands.Cut();
    view.Select(child(favorites, {0}));
    commands.Copy();
    view.Select(mine);
    commands.Paste();
    EXPECT_EQ(shape(mine), "Mine:0\n Folder:-1\n  Mine two:100002\n Fav one:100001\n");
    EXPECT_EQ(favorites->children.size(), 3u);

    // Nothing is pasted into a fixed group.
    view.Select(child(loaded(-20), {0}));
    commands.Paste();
    EXPECT_EQ(group(-20)->children.size(), 1u);
}

TEST_F(PlaylistTreeCommandsTest, DeletingForgetsHeldNodesAndQueuesTheGroupFile)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    view.Select(child(mine, {1, 0}));
    commands.Cut();
    view.setCurrentIndex({});
    ASSERT_TRUE(commands.FindNode({"mine two", 1, false, 0}, true));
    EXPECT_EQ(commands.FindHit(), child(mine, {1, 0}));
    commands.StepChannel(0);
    view.Select(mine);
    commands.DeleteSelected();
    EXPECT_EQ(commands.ClipboardNode(), nullptr);
    EXPECT_EQ(commands.FindHit(), nullptr);
    EXPECT_EQ(tree.PlayingNode(), nullptr);
    EXPECT_TRUE(tree.treeModified);
    EXPECT_EQ(tree.deletedGroupFiles, std::deque<std::string> {"tree_user1.dat"});
    tree.SaveTree();
    EXPECT_EQ(file("tree_user1.dat"), "<missing>");
    EXPECT_EQ(file("treeuser.dat"), "8/-1/-102/Empty=tree_user2.dat\r\n");
    // A system group cannot be deleted.
    view.Select(group(5));
    commands.DeleteSelected();
    EXPECT_NE(group(5), nullptr);
}

TEST_F(PlaylistTreeCommandsTest, MergeReusesMatchingNodesAndAddsTheRest)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    ChannelNode *favorites = loaded(-99);
    EXPECT_FALSE(commands.MergeNode(mine, child(mine, {1})));
    EXPECT_FALSE(commands.MergeNode(mine, mine));
    EXPECT_FALSE(commands.MergeNode(mine, child(favorites, {0})));
    commands.Model().Add(favorites, "Folder")->value = -1;
    ASSERT_TRUE(commands.MergeNode(mine, favorites));
    EXPECT_EQ(shape(favorites),
              "Favorites:0\n Fav one:100001\n Folder:-1\n  Mine two:100002\n Mine one:100001\n");
    // Merging again adds nothing.
    ASSERT_TRUE(commands.MergeNode(mine, favorites));
    EXPECT_EQ(favorites->children.size(), 3u);
    EXPECT_TRUE(tree.treeModified);
}

TEST_F(PlaylistTreeCommandsTest, EscStopsAMergeAndAReloadWaitsForIt)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    ChannelNode *empty = group(-102);
    QTimer::singleShot(0, &view, [&] {
        EXPECT_EQ(commands.LoadTree(-1, -1), -1); // deferred
        EXPECT_EQ(group(-101), mine);
        commands.Cancel();
    });
    EXPECT_FALSE(commands.MergeNode(mine, empty));
    // The merge stopped after its first node, then the deferred reload ran.
    EXPECT_FALSE(commands.Busy());
    EXPECT_NE(group(-101), mine);
    ChannelNode *reloaded = loaded(-101);
    EXPECT_EQ(reloaded->children.size(), 2u);
}

TEST_F(PlaylistTreeCommandsTest, MergeIntoTheSourcesOwnGroupEnds)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    ASSERT_TRUE(commands.MergeNode(child(mine, {1}), mine));
    EXPECT_EQ(shape(mine), "Mine:0\n Mine one:100001\n Folder:-1\n  Mine two:100002\n Mine two:100002\n");
}

TEST_F(PlaylistTreeCommandsTest, AMergeStopsWhenItsNodesGoMeanwhile)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    ChannelNode *favorites = loaded(-99);
    QTimer::singleShot(0, &view, [&] {
        commands.DeleteNode(favorites); // refused while the walk runs
        EXPECT_EQ(group(-99), favorites);
        tree.DeleteNode(favorites); // a removal from elsewhere stops the walk
    });
    EXPECT_FALSE(commands.MergeNode(mine, favorites));
    EXPECT_EQ(group(-99), nullptr);
    EXPECT_EQ(shape(mine), "Mine:0\n Mine one:100001\n Folder:-1\n  Mine two:100002\n");
}

TEST_F(PlaylistTreeCommandsTest, MergeOfACutSourceRemovesIt)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    view.Select(child(mine, {1}));
    commands.Cut();
    view.Select(child(mine, {1}));
    commands.Merge(); // onto itself: refused, the source stays
    EXPECT_EQ(mine->children.size(), 2u);
    view.Select(loaded(-99));
    commands.Merge();
    EXPECT_EQ(shape(mine), "Mine:0\n Mine one:100001\n");
    EXPECT_EQ(shape(group(-99)), "Favorites:0\n Fav one:100001\n Mine two:100002\n");
}

TEST_F(PlaylistTreeCommandsTest, DragRules)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    ChannelNode *news = loaded(5);
    ChannelNode *folder = child(mine, {1});
    ChannelNode *fixedChannel = child(loaded(-20), {0});
    // Refused drops change nothing.
    EXPECT_FALSE(commands.DropNode(group(6), child(news, {0})));     // top-level onto a channel
    EXPECT_FALSE(commands.DropNode(child(mine, {0}), nullptr));      // a channel cannot become a group
    EXPECT_FALSE(commands.DropNode(mine, child(folder, {0})));       // into its own subtree
    EXPECT_FALSE(commands.DropNode(folder, folder));                 // onto itself
    EXPECT_FALSE(commands.DropNode(fixedChannel, mine));             // out of a fixed group
    EXPECT_FALSE(commands.DropNode(child(mine, {0}), fixedChannel)); // into one
    host.held.insert(child(folder, {0}));
    EXPECT_FALSE(commands.DropNode(child(folder, {0}), news)); // held by a tool
    host.held.clear();
    EXPECT_FALSE(tree.treeModified);
    EXPECT_EQ(topCaptions(), "News;Music;Fixed;Favorites;Mine;Empty;");

    // A top-level group onto another goes before it.
    EXPECT_TRUE(commands.DropNode(mine, news));
    EXPECT_EQ(topCaptions(), "Mine;News;Music;Fixed;Favorites;Empty;");
    EXPECT_TRUE(tree.treeModified);
    // A channel onto a channel goes before it; onto a collapsed sub-group with children before it,
    // onto an expanded one inside it.
    ChannelNode *one = child(mine, {0});
    EXPECT_TRUE(commands.DropNode(one, child(news, {0})));
    EXPECT_EQ(shape(news), "News:0\n Mine one:100001\n Alpha:1\n Sub:-1\n  Beta:2\n");
    ChannelNode *sub = child(news, {2});
    view.SetExpanded(news, true);
    view.SetExpanded(sub, false);
    EXPECT_TRUE(commands.DropNode(one, sub));
    EXPECT_EQ(shape(news), "News:0\n Alpha:1\n Mine one:100001\n Sub:-1\n  Beta:2\n");
    view.SetExpanded(sub, true);
    EXPECT_TRUE(commands.DropNode(one, sub));
    EXPECT_EQ(shape(sub), "Sub:-1\n Beta:2\n Mine one:100001\n");
    // Onto a group that is not yet read: it is read and the node goes last.
    EXPECT_TRUE(commands.DropNode(one, group(6)));
    EXPECT_EQ(shape(group(6)), "Music:0\n Gamma:3\n Mine one:100001\n");
    // A sub-group dropped on empty space becomes a user group of its own.
    EXPECT_TRUE(commands.DropNode(folder, nullptr));
    ChannelNode *last = view.Model().Top(view.Model().TopCount() - 1);
    EXPECT_EQ(last, folder);
    std::string rest;
    EXPECT_EQ(GetNodeKeyAndRest(folder, rest), TreeKey::NewUserGroup);
    EXPECT_EQ(rest, "tree_user3.dat");
}

TEST_F(PlaylistTreeCommandsTest, AddGroupPlacesBySelection)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    ChannelNode *folder = child(mine, {1});
    struct Case {
        const char *name;
        std::function<void()> select;
        std::string expected;
    } cases[] = {
        {"before a channel", [&] { view.Select(child(mine, {0})); },
         "Mine:0\n G:-1\n Mine one:100001\n Folder:-1\n  Mine two:100002\n"},
        {"before a collapsed sub-group", [&] { view.Select(folder); },
         "Mine:0\n G:-1\n Mine one:100001\n G:-1\n Folder:-1\n  Mine two:100002\n"},
        {"inside an expanded one",
         [&] {
             view.SetExpanded(folder, true);
             view.Select(folder);
         },
         "Mine:0\n G:-1\n Mine one:100001\n G:-1\n Folder:-1\n  Mine two:100002\n  G:-1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        commands.AddGroup("G");
        EXPECT_EQ(shape(mine), c.expected);
    }
    // An empty group gets it inside and selected; a collapsed top-level group with children gets a
    // new user group before it.
    view.Select(loaded(-102));
    commands.AddGroup("Inner");
    EXPECT_EQ(shape(group(-102)), "Empty:0\n Inner:-1\n");
    EXPECT_EQ(view.Selected(), child(group(-102), {0}));
    view.SetExpanded(group(6), false);
    view.Select(group(6));
    commands.AddGroup("Top");
    EXPECT_EQ(topCaptions(), "News;Top;Music;Fixed;Favorites;Mine;Empty;");
    std::string rest;
    EXPECT_EQ(GetNodeKeyAndRest(view.Model().Top(1), rest), TreeKey::NewUserGroup);
    EXPECT_EQ(rest, "tree_user3.dat");
    EXPECT_TRUE(tree.treeModified);
    // Not in a fixed group.
    view.Select(child(loaded(-20), {0}));
    commands.AddGroup("No");
    EXPECT_EQ(group(-20)->children.size(), 1u);
}

TEST_F(PlaylistTreeCommandsTest, RenameGroupOnlyWhereEditable)
{
    loadStandardTree();
    view.Select(group(5));
    commands.RenameGroup("X");
    EXPECT_EQ(group(5)->caption, "News");
    view.Select(child(loaded(-101), {0}));
    commands.RenameGroup("X");
    EXPECT_EQ(child(group(-101), {0})->caption, "Mine one");
    view.Select(child(group(-101), {1}));
    commands.RenameGroup("Renamed");
    EXPECT_EQ(child(group(-101), {1})->caption, "Renamed");
    EXPECT_TRUE(tree.treeModified);
}

TEST_F(PlaylistTreeCommandsTest, ChannelsAddedRenamedAndDeletedForTheEditor)
{
    loadStandardTree();
    ChannelNode *mine = loaded(-101);
    view.Select(child(mine, {1}));
    EXPECT_TRUE(commands.AddChannel(100005, "New"));
    EXPECT_EQ(view.Selected()->caption, "New");
    EXPECT_FALSE(commands.AddChannel(100005, "New")); // beside itself under the same name
    EXPECT_TRUE(commands.AddChannel(100006, "Before"));
    EXPECT_EQ(shape(child(mine, {1})), "Folder:-1\n Mine two:100002\n Before:100006\n New:100005\n");
    EXPECT_FALSE(tree.treeModified); // saved
    EXPECT_EQ(file("tree_user1.dat"), "7/-1/-101/Mine\r\n\t0/-1/100001/Mine one\r\n\t1/-1/-1/Folder\r\n"
                                      "\t\t0/-1/100002/Mine two\r\n\t\t0/-1/100006/Before\r\n"
                                      "\t\t0/-1/100005/New\r\n");
    view.Select(child(loaded(-20), {0}));
    EXPECT_FALSE(commands.AddChannel(100007, "Fixed"));

    tree.LoadTree(-1, -1); // groups unloaded again
    commands.RenameChannel(100001, "Renamed");
    EXPECT_EQ(child(group(-101), {0})->caption, "Renamed");
    EXPECT_EQ(child(group(-99), {0})->caption, "Renamed");

    host.held.insert(child(group(-99), {0}));
    commands.DeleteChannel(100001);
    EXPECT_EQ(group(-101)->children.size(), 1u);
    EXPECT_EQ(group(-99)->children.size(), 1u); // held by the tester
    EXPECT_EQ(file("tree_user1.dat").find("100001"), std::string::npos);
}

TEST_F(PlaylistTreeCommandsTest, FindWalksAndReadsGroups)
{
    loadStandardTree();
    struct Case {
        std::string text;
        int direction;
        bool matchCase;
        int mode;
        const char *found; // caption, or nullptr for no match
    } cases[] = {
        {"BET", 1, false, 0, "Beta"},          {"BET", 1, true, 0, nullptr},
        {"beta", 1, false, 1, "Beta"},         {"bet", 1, false, 1, nullptr},
        {"mine two", 1, false, 0, "Mine two"}, {"alpha", 0, false, 0, "Alpha"},
        {"Delta", 1, true, 1, "Delta"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        view.setCurrentIndex({});
        bool found = commands.FindNode({c.text, c.direction, c.matchCase, c.mode}, true);
        EXPECT_EQ(found, c.found != nullptr);
        if (c.found) {
            EXPECT_EQ(view.Selected()->caption, c.found);
            EXPECT_EQ(commands.FindHit(), view.Selected());
        }
    }
    // Down from the selection, without wrapping; up finds the earlier one.
    view.Select(child(loaded(-101), {0}));
    EXPECT_FALSE(commands.FindNode({"alpha", 1, false, 0}, false));
    EXPECT_TRUE(commands.FindNode({"alpha", 0, false, 0}, false));
    EXPECT_EQ(view.Selected()->caption, "Alpha");
    commands.ResetFind();
    EXPECT_EQ(commands.FindHit(), nullptr);

    host.find = {"nowhere", 1, false, 0};
    commands.FindNext();
    EXPECT_EQ(host.messages, std::vector<std::string> {"Cannot Find \"nowhere\""});
}

TEST_F(PlaylistTreeCommandsTest, AFindWhoseCurrentNodeGoesStopsAndAReloadWaits)
{
    loadStandardTree();
    ChannelNode *alpha = child(loaded(5), {0});
    view.Select(alpha);
    QTimer::singleShot(0, &view, [&] {
        EXPECT_EQ(commands.LoadTree(-1, -1), -1);
        tree.DeleteNode(child(group(5), {1})); // the sub-group being walked
    });
    EXPECT_FALSE(commands.FindNode({"gamma", 1, false, 0}, true));
    // The reload ran once the find had ended.
    EXPECT_FALSE(commands.Busy());
    EXPECT_TRUE(group(5)->children.empty());
    EXPECT_TRUE(commands.FindNode({"gamma", 1, false, 0}, true));
}

TEST_F(PlaylistTreeCommandsTest, SelectionReachesTheShownDialogs)
{
    loadStandardTree();
    view.Select(child(loaded(5), {0}));
    commands.SyncSelection();
    view.Select(child(loaded(-101), {0}));
    commands.SyncSelection();
    view.Select(child(group(-101), {1}));
    commands.SyncSelection();
    view.Select(group(5)); // not editable
    commands.SyncSelection();
    view.Select(child(group(-101), {0}));
    commands.SyncSelection();
    // The channel editor is the playlist window's own (see the editor's tests).
    EXPECT_EQ(host.calls,
              (std::vector<std::string> {"setchannel:1-Alpha", "task:1-Alpha", "setchannel:100001-Mine one",
                                         "task:100001-Mine one", "group:Folder", "setchannel:100001-Mine one",
                                         "task:100001-Mine one"}));
}

TEST_F(PlaylistTreeCommandsTest, ChannelDescriptionText)
{
    TRadioTable table;
    table.VRadioName = "Radio";
    table.VGenre = "Jazz";
    table.VLanguage = "English";
    table.VCountry = "UK";
    table.VState = "England";
    table.VCity = "London";
    table.VFormat = "3";
    table.VSpeed = "128";
    table.VValidity = "2";
    table.VStreamURL = " http://a/ || http://b/";
    table.VHomepage = "http://home/";
    table.VSchedule = "http://list/";
    table.VProxy = "";
    table.VFrequency = "99.1";
    EXPECT_EQ(PlaylistTreeCommands::GetChannelInfoText(table),
              "Name :  Radio\r\nGenre :  Jazz\r\nLanguage :  English\r\nPlace :  UK England London\r\n"
              "Format :  RP\r\nSpeed :  128\r\nValidity :  Good\r\nStreamURL :  http://a/\r\n"
              "Homepage :  http://home/\r\nSchedule :  http://list/\r\nProxy :  \r\nFrequency :  99.1");
    table.SetEncry(true);
    table.VFormat = "4";
    table.VValidity = "9";
    std::string text = PlaylistTreeCommands::GetChannelInfoText(table);
    EXPECT_EQ(text.find("StreamURL"), std::string::npos);
    EXPECT_NE(text.find("Format :  WMP\r\n"), std::string::npos);
    EXPECT_NE(text.find("Validity :  Unknown\r\n"), std::string::npos);
    table.VFormat = "";
    EXPECT_NE(PlaylistTreeCommands::GetChannelInfoText(table).find("Format :  Auto\r\n"), std::string::npos);
}

TEST_F(PlaylistTreeCommandsTest, ScheduleOrHomepageOfAChannel)
{
    loadStandardTree();
    TRadioTable table;
    SelectTableForId(table, 100001);
    ASSERT_TRUE(table.Open());
    table.VID = "100001";
    table.VRadioName = "Mine one";
    table.VHomepage = "home.example";
    ASSERT_TRUE(table.Append());
    table.VID = "100002";
    table.VSchedule = "list.example/today";
    ASSERT_TRUE(table.Append());
    table.Close();
    ChannelNode *mine = loaded(-101);
    EXPECT_EQ(commands.GetChannelScheduleUrl(child(mine, {0})), "home.example");
    EXPECT_EQ(commands.GetChannelScheduleUrl(child(mine, {1, 0})), "list.example/today");
    EXPECT_EQ(commands.GetChannelScheduleUrl(child(mine, {1})), "");
    EXPECT_EQ(commands.GetChannelScheduleUrl(child(loaded(5), {0})), ""); // no system table here
}

TEST_F(PlaylistTreeCommandsTest, TreeMenuCopiesLoadedGroups)
{
    loadStandardTree();
    loaded(-101);
    QMenu menu;
    std::vector<int> clicked;
    commands.BuildTreeMenu(menu, [&](int id) { clicked.push_back(id); });
    ASSERT_EQ(menu.actions().size(), 6);
    EXPECT_EQ(menu.actions()[0]->text(), "News");
    EXPECT_EQ(menu.actions()[0]->menu(), nullptr); // not loaded
    QMenu *mine = menu.actions()[4]->menu();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->actions().size(), 2);
    QMenu *folder = mine->actions()[1]->menu();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(mine->actions()[1]->data().toInt(), -1);
    folder->actions()[0]->trigger();
    mine->actions()[0]->trigger();
    mine->actions()[1]->trigger(); // a group item does nothing
    EXPECT_EQ(clicked, (std::vector<int> {100002, 100001}));
    EXPECT_FALSE(tree.treeChanged);
    // Unchanged tree: the menu stays as it is.
    QAction *first = menu.actions()[0];
    commands.BuildTreeMenu(menu, {});
    EXPECT_EQ(menu.actions()[0], first);
}

TEST_F(PlaylistTreeCommandsTest, SortsByCaption)
{
    write("treeuser.dat", "7/-1/-101/b=tree_user1.dat\r\n8/-1/-102/A=tree_user2.dat\r\n");
    write("tree_user1.dat", "7/-1/-101/b\r\n\t0/-1/100003/c\r\n\t1/-1/-1/B\r\n\t\t0/-1/100002/z\r\n"
                            "\t\t0/-1/100001/a\r\n\t0/-1/100004/a\r\n");
    tree.LoadTree(-1, -1);
    ChannelNode *b = loaded(-101);
    commands.SortChildren(b);
    EXPECT_EQ(shape(b), "b:0\n a:100004\n B:-1\n  z:100002\n  a:100001\n c:100003\n");
    EXPECT_TRUE(tree.treeModified);
    tree.treeModified = false;
    commands.SortSubtree(b);
    EXPECT_EQ(shape(b), "b:0\n a:100004\n B:-1\n  a:100001\n  z:100002\n c:100003\n");
    EXPECT_FALSE(tree.treeModified);
    commands.SortAll();
    EXPECT_EQ(topCaptions(), "A;b;");
    EXPECT_TRUE(tree.treeModified);
}

} // namespace
