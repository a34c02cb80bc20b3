#include "channels/channel_tree.h"
#include "channels/tests/tree_shape.h"
#include "channels/tree_lines.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
using ferlio::testing::shapeWithImages;

class ChannelTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
    }
    void write(const std::string &name, const std::string &bytes)
    {
        ASSERT_TRUE(platform::writeFileAtomically(GetDataPath() + name, bytes));
    }
    std::string file(const std::string &name) const
    {
        return platform::readFile(GetDataPath() + name).value_or("<missing>");
    }
    bool exists(const std::string &path) const { return QFile::exists(QString::fromStdString(path)); }
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    TRadioTreeView view;
    ChannelTree tree {view};
};

TEST_F(ChannelTreeTest, TopLevelLinesRoundTrip)
{
    std::vector<std::string> lines = {"2/-1/5/News/Talk=tree_news.dat", "3/0/-101/A=B=tree_user1.dat",
                                      "x/y/z/Broken", "4/-1/-97/Recent=recent.dat"};
    view.LoadTopLevel(lines);
    ChannelTreeModel &model = view.Model();
    ASSERT_EQ(model.TopCount(), 4);
    std::string rest;
    EXPECT_EQ(model.Top(0)->caption, "News/Talk");
    EXPECT_EQ(GetNodeKeyAndRest(model.Top(0), rest), 5);
    EXPECT_EQ(rest, "tree_news.dat");
    EXPECT_TRUE(model.hasChildren(model.indexOf(model.Top(0))));
    // A caption holding "=" keeps its group file.
    EXPECT_EQ(model.Top(1)->caption, "A=B");
    EXPECT_EQ(GetNodeKeyAndRest(model.Top(1), rest), -101);
    EXPECT_EQ(rest, "tree_user1.dat");
    EXPECT_EQ(model.Top(2)->imageIndex, -1);
    EXPECT_EQ(GetNodeKey(model.Top(2)), -1);
    std::vector<std::string> saved;
    view.SaveTopLevel(saved);
    EXPECT_EQ(saved,
              (std::vector<std::string> {"2/-1/5/News/Talk=tree_news.dat", "3/0/-101/A=B=tree_user1.dat",
                                         "-1/-1/-1/Broken=", "4/-1/-97/Recent=recent.dat"}));
    // A caption typed with a line break cannot split the line.
    model.Top(3)->caption = "Line\r\nbreak";
    view.Model().Add(model.Top(3), "Child\nline")->value = 7;
    saved.clear();
    view.SaveTopLevel(saved);
    EXPECT_EQ(saved[3], "4/-1/-97/Line  break=recent.dat");
    saved.clear();
    view.SaveSubtree(saved, model.Top(3));
    EXPECT_EQ(saved, (std::vector<std::string> {"4/-1/-97/Line  break", "\t-1/-1/7/Child line"}));
}

TEST_F(ChannelTreeTest, GroupFileRoundTrip)
{
    std::vector<std::string> group = {
        "2/-1/5/News",        "\t0/-1/17/Channel A", "\t1/-1/-1/Sub",  "\t\t0/-1/18/B",
        "\t\t1/-1/-1/Deeper", "\t\t\t0/3/19/C",      "\t0/-1/20/Last", "\t0/-1/21/" + std::string(5000, 'x')};
    view.LoadTopLevel({"2/-1/5/News=news.dat", "2/-1/6/Copy=copy.dat"});
    ChannelNode *news = view.Model().Top(0);
    view.LoadSubtree(group, news);
    std::vector<std::string> saved;
    view.SaveSubtree(saved, news);
    EXPECT_EQ(saved, group);
    ChannelNode *copy = view.Model().Top(1);
    ASSERT_TRUE(view.SaveSubtreeToFile(GetDataPath() + "news.dat", news));
    ASSERT_TRUE(view.LoadSubtreeFromFile(GetDataPath() + "news.dat", copy));
    EXPECT_EQ(shapeWithImages(copy).substr(shapeWithImages(copy).find('\n')),
              shapeWithImages(news).substr(shapeWithImages(news).find('\n')));
    EXPECT_EQ(copy->children[1]->children[1]->children[0]->stateIndex, 3);
    // A lower node saves its own line first, without indentation.
    saved.clear();
    view.SaveSubtree(saved, news->children[1].get());
    EXPECT_EQ(saved,
              (std::vector<std::string> {"1/-1/-1/Sub", "\t0/-1/18/B", "\t1/-1/-1/Deeper", "\t\t0/3/19/C"}));
}

TEST_F(ChannelTreeTest, MisplacedLinesStayInsideTheGroup)
{
    view.LoadTopLevel({"2/-1/5/G=g.dat", "2/-1/6/Other=o.dat"});
    ChannelNode *group = view.Model().Top(0);
    view.LoadSubtree({"2/-1/5/G", "\t\t0/-1/1/too deep", "\t1/-1/-1/Sub", "\t\t0/-1/2/in sub",
                      "\t\t\t\t0/-1/3/skip", "\t0/-1/4/back up", "0/-1/5/no indent", " 0/-1/6/blank indent",
                      "garbage"},
                     group);
    EXPECT_EQ(shapeWithImages(group), "G:0:2\n"
                                      " Sub:-1:1\n"
                                      "  in sub:2:0\n"
                                      " back up:4:0\n"
                                      " no indent:5:0\n"
                                      " blank indent:6:0\n"
                                      " garbage:-1:-1\n");
    EXPECT_EQ(view.Model().TopCount(), 2);
}

TEST_F(ChannelTreeTest, TreeFilesSplitByKeyAndManualUpdateNodeOnlyForChs)
{
    write("treesys.dat", "1/-1/5/System=sys.dat\r\n2/-1/-97/Recent=recent.dat\r\n");
    write("treeuser.dat", "3/-1/-101/Mine=tree_user1.dat\r\n3/-1/-150/Also=tree_user2.dat\r\n");
    tree.LoadTreeFiles();
    EXPECT_EQ(view.Model().TopCount(), 4);
    SetCurLanguage("chs");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    write("treesys.dat", "1/-1/5/System=sys.dat\r\n");
    write("treeuser.dat", "3/-1/-101/Mine=tree_user1.dat\r\n3/-1/-150/Also=tree_user2.dat\r\n");
    tree.SetManualUpdateCaption("Update now");
    tree.LoadTreeFiles();
    ASSERT_EQ(view.Model().TopCount(), 4);
    ChannelNode *last = view.Model().Top(3);
    EXPECT_EQ(last->caption, "Update now");
    EXPECT_EQ(GetNodeKey(last), -96);
    tree.SaveTreeFiles();
    EXPECT_EQ(file("treesys.dat"), "1/-1/5/System=sys.dat\r\n");
    EXPECT_EQ(file("treeuser.dat"), "3/-1/-101/Mine=tree_user1.dat\r\n3/-1/-150/Also=tree_user2.dat\r\n");
    // Its empty group file names no file: loading and saving it touch nothing.
    tree.LoadGroup(last);
    tree.treeModified = true;
    tree.SaveTree();
    EXPECT_FALSE(view.Model().hasChildren(view.Model().indexOf(last)));
}

TEST_F(ChannelTreeTest, MigratesTheOldTreeFile)
{
    const std::string old = "1/-1/5/System=sys.dat\r\n3/-1/-101/Old mine=tree_user1.dat\r\n"
                            "3/-1/-102/Old other=tree_user5.dat\r\n";
    write("tree.dat", old);
    tree.MigrateTreeFile();
    EXPECT_EQ(file("treesys.dat"), old);
    EXPECT_FALSE(exists(GetDataPath() + "tree.dat"));

    // With the new files in place only the user groups move, and newer user groups are kept.
    write("tree.dat", old);
    write("treeuser.dat", "3/-1/-101/Mine=tree_user1.dat\r\n3/-1/-103/Newer=tree_user2.dat\r\n");
    tree.MigrateTreeFile();
    EXPECT_EQ(file("treeuser.dat"), "3/-1/-101/Mine=tree_user1.dat\r\n3/-1/-103/Newer=tree_user2.dat\r\n"
                                    "3/-1/-102/Old other=tree_user5.dat\r\n");
    EXPECT_FALSE(exists(GetDataPath() + "tree.dat"));
    EXPECT_EQ(file("treesys.dat"), old);
}

TEST_F(ChannelTreeTest, NewUserTreeFileNameTakesTheFirstFreeNumber)
{
    view.LoadTopLevel({"1/-1/-101/A=tree_user1.dat", "1/-1/-102/B=tree_user3.dat"});
    EXPECT_EQ(tree.NewUserTreeFileName(), "tree_user2.dat");
    view.LoadTopLevel({});
    EXPECT_EQ(tree.NewUserTreeFileName(), "tree_user1.dat");
}

TEST_F(ChannelTreeTest, GroupsLoadWhenExpandedAndSaveWhenChanged)
{
    write("treesys.dat", "1/-1/5/System=sys.dat\r\n1/-1/-20/Fixed=fixed.dat\r\n");
    write("treeuser.dat", "1/-1/-101/Mine=tree_user1.dat\r\n1/-1/-102/Unloaded=tree_user2.dat\r\n");
    write("sys.dat", "1/-1/5/System\r\n\t0/-1/7/Seven\r\n");
    write("fixed.dat", "1/-1/-20/Fixed\r\n\t0/-1/8/Eight\r\n");
    write("tree_user1.dat", "1/-1/-101/Mine\r\n\t0/-1/100001/Mine one\r\n");
    write("tree_user2.dat", "1/-1/-102/Unloaded\r\n\t0/-1/100002/Untouched\r\n");
    view.resize(200, 300);
    view.show();
    EXPECT_EQ(tree.LoadTree(-1, -1), 4);
    ChannelNode *system = tree.FindGroupByKey(5);
    view.expand(view.Model().indexOf(system));
    ASSERT_EQ(system->children.size(), 1u);
    EXPECT_EQ(system->children[0]->caption, "Seven");
    EXPECT_TRUE(tree.treeChanged);
    EXPECT_TRUE(view.IsExpanded(system));
    EXPECT_TRUE(view.visualRect(view.Model().indexOf(system->children[0].get())).isValid());

    ChannelNode *mine = tree.FindGroupByKey(-101);
    ChannelNode *fixed = tree.FindGroupByKey(-20);
    tree.EnsureGroupLoaded(mine);
    tree.EnsureGroupLoaded(fixed);
    view.Model().Add(mine, "Mine two")->value = 100003;
    view.Model().Add(fixed, "Never saved")->value = 9;
    write("tree_user2.dat", "1/-1/-102/Unloaded\r\n\t0/-1/100002/Untouched\r\n");
    tree.treeModified = true;
    tree.SaveTree();
    EXPECT_EQ(file("tree_user1.dat"),
              "1/-1/-101/Mine\r\n\t0/-1/100001/Mine one\r\n\t-1/-1/100003/Mine two\r\n");
    EXPECT_EQ(file("fixed.dat"), "1/-1/-20/Fixed\r\n\t0/-1/8/Eight\r\n");
    EXPECT_EQ(file("tree_user2.dat"), "1/-1/-102/Unloaded\r\n\t0/-1/100002/Untouched\r\n");
    EXPECT_FALSE(tree.treeModified);
}

TEST_F(ChannelTreeTest, DeletedGroupFilesGoAtTheNextSaveUnlessStillInUse)
{
    write("treeuser.dat",
          "1/-1/-101/A=tree_user1.dat\r\n1/-1/-102/B=shared.dat\r\n1/-1/-103/C=shared.dat\r\n");
    write("tree_user1.dat", "1/-1/-101/A\r\n");
    write("shared.dat", "1/-1/-102/B\r\n");
    tree.LoadTree(-1, -1);
    tree.DeleteNode(tree.FindGroupByKey(-101));
    tree.DeleteNode(tree.FindGroupByKey(-102));
    EXPECT_EQ(tree.deletedGroupFiles, (std::deque<std::string> {"tree_user1.dat", "shared.dat"}));
    EXPECT_TRUE(exists(GetDataPath() + "tree_user1.dat"));
    tree.treeModified = true;
    tree.SaveTree();
    EXPECT_FALSE(exists(GetDataPath() + "tree_user1.dat"));
    EXPECT_TRUE(exists(GetDataPath() + "shared.dat"));
    EXPECT_TRUE(tree.deletedGroupFiles.empty());
    EXPECT_EQ(file("treeuser.dat"), "1/-1/-103/C=shared.dat\r\n");
}

TEST_F(ChannelTreeTest, GroupsSharingOneFileKeepTheirOwnEntries)
{
    for (const bool secondLoaded : {true, false}) {
        SCOPED_TRACE(secondLoaded);
        write("treeuser.dat", "1/-1/-101/A=shared.dat\r\n1/-1/-102/B=SHARED.dat\r\n");
        write("shared.dat", "1/-1/-101/A\r\n\t0/-1/100001/Shared one\r\n");
        tree.LoadTree(-1, -1);
        ChannelNode *a = tree.FindGroupByKey(-101);
        tree.EnsureGroupLoaded(a);
        if (secondLoaded)
            tree.EnsureGroupLoaded(tree.FindGroupByKey(-102));
        view.Model().Add(a, "Only in A")->value = 100002;
        tree.treeModified = true;
        tree.SaveTree();

        const std::string treeFile = file("treeuser.dat");
        const std::string sharedFile = file("shared.dat");
        EXPECT_EQ(treeFile, "1/-1/-101/A=shared.dat\r\n1/-1/-102/B=tree_user1.dat\r\n");
        EXPECT_NE(sharedFile.find("Only in A"), std::string::npos);
        EXPECT_EQ(file("tree_user1.dat").find("Only in A"), std::string::npos);
        EXPECT_NE(file("tree_user1.dat").find("Shared one"), std::string::npos);

        // Load, save, load, save: the files stay as they are.
        tree.LoadTree(-1, -1);
        tree.LoadAllGroups();
        tree.treeModified = true;
        tree.SaveTree();
        EXPECT_EQ(file("treeuser.dat"), treeFile);
        EXPECT_EQ(file("shared.dat"), sharedFile);
        std::remove((GetDataPath() + "tree_user1.dat").c_str());
    }
}

// A package's tree may name a tree file or a table as a group's file: after a load, a save and a
// delete the user's own groups, the tables and the system tree are all still there.
TEST_F(ChannelTreeTest, AGroupFileIsNeverATreeFileOrATable)
{
    for (const char *name :
         {"treeuser.dat", "TREESYS.DAT", "tree.dat", "datauser.dat", "datauser.idi", "data.idp"}) {
        SCOPED_TRACE(name);
        const std::string system = std::string("2/-1/7/Package=") + name + "\r\n";
        const std::string user = "1/-1/-101/Mine=tree_user1.dat\r\n";
        write("treesys.dat", system);
        write("treeuser.dat", user);
        write("tree_user1.dat", "1/-1/-101/Mine\r\n\t0/-1/100001/Mine one\r\n");
        write("datauser.dat", "100001\tMine one\r\n");
        write("datauser.idi", "ids");
        write("data.idp", "offsets");
        tree.LoadTree(-1, -1);
        ChannelNode *package = tree.FindGroupByKey(7);
        EXPECT_FALSE(tree.GroupFilePath(package));
        tree.LoadAllGroups();
        EXPECT_TRUE(package->children.empty());
        view.Model().Add(package, "Added")->value = 100001;
        tree.treeModified = true;
        tree.SaveTree();
        EXPECT_EQ(file("treeuser.dat"), user);
        EXPECT_EQ(file("treesys.dat"), "2/-1/7/Package=tree_user2.dat\r\n");
        EXPECT_NE(file("tree_user2.dat").find("Added"), std::string::npos);
        EXPECT_EQ(file("datauser.dat"), "100001\tMine one\r\n");

        // Deleting such a group deletes none of them either.
        write("treesys.dat", system);
        tree.LoadTree(-1, -1);
        tree.deletedGroupFiles.push_back(name);
        tree.treeModified = true;
        tree.SaveTree();
        for (const char *kept : {"treeuser.dat", "treesys.dat", "datauser.dat", "datauser.idi", "data.idp"})
            EXPECT_TRUE(exists(GetDataPath() + kept)) << kept;
        EXPECT_EQ(file("treeuser.dat"), user);
        std::remove((GetDataPath() + "tree_user2.dat").c_str());
    }
}

TEST_F(ChannelTreeTest, GroupFilesOutsideTheDataFolderAreNeverTouched)
{
    std::string outside = root + "/app/x";
    ASSERT_TRUE(platform::writeFileAtomically(outside, "1/-1/-101/Evil\r\n\t0/-1/1/Leak\r\n"));
    write("treeuser.dat",
          "1/-1/-101/Evil=../../x\r\n1/-1/-102/Abs=/etc/passwd\r\n1/-1/-103/Win=..\\..\\x\r\n");
    tree.LoadTree(-1, -1);
    for (int key : {-101, -102, -103}) {
        ChannelNode *group = tree.FindGroupByKey(key);
        EXPECT_FALSE(tree.GroupFilePath(group)) << key;
        tree.LoadGroup(group);
        EXPECT_TRUE(group->children.empty()) << key;
        view.Model().Add(group, "new")->value = 5;
    }
    tree.treeModified = true;
    tree.SaveTree();
    tree.DeleteNode(tree.FindGroupByKey(-101));
    tree.treeModified = true;
    tree.SaveTree();
    EXPECT_EQ(platform::readFile(outside).value_or(""), "1/-1/-101/Evil\r\n\t0/-1/1/Leak\r\n");
}

TEST_F(ChannelTreeTest, RecentlyPlayedKeepsAHundredNewestFirst)
{
    std::string recent = "1/-1/-97/Recent\r\n";
    for (int id = 1; id <= 100; ++id)
        recent += "\t0/-1/" + std::to_string(id) + "/R" + std::to_string(id) + "\r\n";
    write("treesys.dat", "1/-1/5/System=sys.dat\r\n1/-1/-97/Recent=recent.dat\r\n");
    write("sys.dat", "1/-1/5/System\r\n\t0/-1/500/New one\r\n\t0/-1/50/Again\r\n");
    write("recent.dat", recent);
    tree.LoadTree(-1, -1);
    ChannelNode *system = tree.FindGroupByKey(5);
    tree.LoadGroup(system);
    ChannelNode *group = tree.FindGroupByKey(-97);
    // The first channel played after the start is kept even though the group was not loaded yet.
    tree.AddToRecent(system->children[0].get());
    ASSERT_EQ(group->children.size(), 100u);
    EXPECT_EQ(group->children[0]->value, 500);
    EXPECT_EQ(group->children[99]->value, 99);
    tree.AddToRecent(system->children[1].get());
    ASSERT_EQ(group->children.size(), 100u);
    EXPECT_EQ(group->children[0]->caption, "Again");
    EXPECT_EQ(group->children[1]->value, 500);
    EXPECT_EQ(group->children[99]->value, 99);
    // Playing from the recent group itself changes nothing.
    tree.AddToRecent(group->children[5].get());
    EXPECT_EQ(group->children[0]->value, 50);
    EXPECT_TRUE(tree.recentChanged);
    tree.SaveTree();
    EXPECT_EQ(file("recent.dat").substr(0, 61),
              "1/-1/-97/Recent\r\n\t0/-1/50/Again\r\n\t0/-1/500/New one\r\n\t0/-1/1/R");
}

TEST_F(ChannelTreeTest, FavoritesAddAndRemove)
{
    write("treesys.dat", "1/-1/5/System=sys.dat\r\n1/-1/-99/Favourites=fav.dat\r\n");
    write("sys.dat", "1/-1/5/System\r\n\t0/-1/42/Answer\r\n");
    tree.LoadTree(-1, -1);
    ChannelNode *system = tree.FindGroupByKey(5);
    tree.LoadGroup(system);
    ChannelNode *favorites = tree.FindGroupByKey(-99);
    tree.AddFavorite(system->children[0].get());
    ASSERT_EQ(favorites->children.size(), 1u);
    EXPECT_EQ(favorites->children[0]->value, 42);
    EXPECT_EQ(favorites->children[0]->caption, "Answer");
    tree.AddFavorite(favorites->children[0].get());
    EXPECT_EQ(favorites->children.size(), 1u);
    tree.RemoveFavorite(favorites);
    tree.RemoveFavorite(system->children[0].get());
    EXPECT_EQ(favorites->children.size(), 1u);
    tree.RemoveFavorite(favorites->children[0].get());
    EXPECT_TRUE(favorites->children.empty());
    EXPECT_TRUE(tree.favoritesChanged);
}

TEST_F(ChannelTreeTest, LoadTreeFindsThePlayingPositionAgain)
{
    write("treesys.dat", "1/-1/5/A=a.dat\r\n1/-1/6/B=b.dat\r\n");
    write("a.dat", "1/-1/5/A\r\n\t0/-1/1/one\r\n");
    write("b.dat", "1/-1/6/B\r\n\t1/-1/-1/Sub\r\n\t\t0/-1/2/two\r\n\t\t0/-1/3/three\r\n\t0/-1/4/four\r\n");
    tree.LoadTree(-1, -1);
    tree.LoadAllGroups();
    ChannelNode *three = tree.FindGroupByKey(6)->children[0]->children[1].get();
    tree.SetPlayingNode(three);
    int rootIndex = 0, selectIndex = 0;
    tree.GetPlayingPosition(rootIndex, selectIndex);
    EXPECT_EQ(rootIndex, 1);
    EXPECT_EQ(selectIndex, 4);
    EXPECT_EQ(tree.LoadTree(rootIndex, selectIndex), 6); // only group B is loaded
    ASSERT_TRUE(tree.PlayingNode());
    EXPECT_EQ(tree.PlayingNode()->caption, "three");
    EXPECT_EQ(view.Selected(), tree.PlayingNode());
    EXPECT_TRUE(view.IsExpanded(tree.PlayingNode()->parent));
    EXPECT_TRUE(view.isEnabled());
    tree.DeleteNode(tree.PlayingNode()->parent);
    EXPECT_EQ(tree.PlayingNode(), nullptr);
    tree.GetPlayingPosition(rootIndex, selectIndex);
    EXPECT_EQ(rootIndex + selectIndex, 0);
    std::remove((GetDataPath() + "treesys.dat").c_str());
    EXPECT_EQ(tree.LoadTree(0, 1), 0);
    EXPECT_FALSE(view.isEnabled());
}

TEST_F(ChannelTreeTest, NumberButtonsTakeTheFirstTenChannels)
{
    std::string group = "1/-1/-11/Buttons\r\n";
    for (int id = 1; id <= 12; ++id)
        group += "\t0/-1/" + std::to_string(id * 10) + "/Ch" + std::to_string(id) + "\r\n";
    write("treesys.dat", "1/-1/-11/Buttons=buttons.dat\r\n");
    write("buttons.dat", group);
    tree.LoadTree(-1, -1);
    std::vector<std::pair<int, std::string>> bound;
    tree.BindChannelLabels([&](int index, int id, const std::string &caption) {
        EXPECT_EQ(index, int(bound.size()));
        bound.emplace_back(id, caption);
    });
    ASSERT_EQ(bound.size(), 10u);
    EXPECT_EQ(bound[9], (std::pair<int, std::string>(100, "Ch10")));
}

TEST_F(ChannelTreeTest, CopiesOfGroupsBecomeUserGroupsOrSubGroups)
{
    write("treesys.dat", "4/-1/5/A=a.dat\r\n2/-1/-101/Mine=tree_user1.dat\r\n");
    write("a.dat", "4/-1/5/A\r\n\t0/-1/1/one\r\n\t1/-1/-1/Sub\r\n\t\t0/-1/2/two\r\n");
    tree.LoadTree(-1, -1);
    ChannelNode *a = tree.FindGroupByKey(5);
    ChannelNode *top = tree.CopyNode(a, nullptr);
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->isTopLevel());
    std::string rest;
    EXPECT_EQ(GetNodeKeyAndRest(top, rest), -101);
    EXPECT_EQ(rest, "tree_user2.dat");
    EXPECT_EQ(top->imageIndex, 5);
    EXPECT_EQ(shapeWithImages(top).substr(shapeWithImages(top).find('\n') + 1),
              " one:1:0\n Sub:-1:1\n  two:2:0\n");
    ChannelNode *mine = tree.FindGroupByKey(-101);
    ChannelNode *sub = tree.CopyNode(a, mine);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->parent, mine);
    EXPECT_EQ(sub->value, -1);
    EXPECT_EQ(sub->imageIndex, 1);
    // Into its own subtree: nothing.
    EXPECT_EQ(tree.CopyNode(a, a->children[1].get()), nullptr);
}

TEST_F(ChannelTreeTest, LegacyCodePageTreeFilesAreRead)
{
    SetCurLanguage("chs");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    write("treesys.dat", platform::fromUtf8("1/-1/5/新闻=news.dat\r\n", "CP936"));
    write("news.dat", platform::fromUtf8("1/-1/5/新闻\r\n\t0/-1/3/中央台\r\n", "CP936"));
    tree.LoadTree(0, 1);
    ASSERT_TRUE(tree.PlayingNode());
    EXPECT_EQ(tree.PlayingNode()->caption, "中央台");
    EXPECT_EQ(view.Model().Top(0)->caption, "新闻");
}

TEST_F(ChannelTreeTest, ReportsScrollRangeAndResizing)
{
    QSignalSpy scroll(&view, &TRadioTreeView::OnVertScroll);
    QSignalSpy resized(&view, &TRadioTreeView::OnResize);
    view.resize(200, 100);
    view.show();
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back("1/-1/" + std::to_string(i) + "/Group " + std::to_string(i) + "=g.dat");
    view.LoadTopLevel(lines);
    QCoreApplication::processEvents();
    EXPECT_GE(resized.count(), 1);
    ASSERT_GE(scroll.count(), 1);
    int maxPos = scroll.last().at(1).toInt();
    EXPECT_GT(maxPos, 0);
    EXPECT_LT(maxPos, 50);
    view.scrollToBottom();
    EXPECT_EQ(scroll.last().at(2).toInt(), maxPos);
}

} // namespace

namespace {

TEST_F(ChannelTreeTest, IconsComeFromTheSkinImageList)
{
    std::vector<QIcon> images;
    for (Qt::GlobalColor colour : {Qt::red, Qt::green, Qt::blue}) {
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        images.emplace_back(pixmap);
    }
    view.Model().SetImages(images);
    view.LoadTopLevel({"2/-1/5/A=a.dat", "7/-1/6/Out of range=b.dat"});
    ChannelNode *a = view.Model().Top(0);
    a->selectedIndex = 1;
    QIcon icon = view.Model().data(view.Model().indexOf(a), Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Selected).toImage().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_FALSE(view.Model().data(view.Model().indexOf(view.Model().Top(1)), Qt::DecorationRole).isValid());
    EXPECT_EQ(tree.NextTopImageIndex(), 2);
}

} // namespace
