#include "channels/data_tool.h"
#include "channels/data_tool_commands.h"
#include "channels/playlist_tree_commands.h"
#include "channels/tests/channel_tools_fixture.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/file_dialog_options.h"

#include <QProgressBar>
#include <QTest>
#include <QTimer>

namespace {

using namespace ferlio;

class DataToolTest : public ChannelToolsTest {
protected:
    void SetUp() override
    {
        ChannelToolsTest::SetUp();
        writeTable(true, {one});
        writeTable(false, {mineOne, mineTwo, loose});
        loadTree();
    }
    std::string path(const std::string &name) const { return root + "/" + name; }
    void writeImport(const std::string &text)
    {
        ASSERT_TRUE(platform::writeFileAtomically(path("in.txt"), text));
    }
    std::string userRecord(int id)
    {
        TRadioTable table;
        SelectTableForId(table, 100001);
        std::string line;
        table.Open();
        table.ReadByID(id, line);
        return line;
    }
    static std::string rest(const std::string &name, const std::string &url)
    {
        return name + "\tPop\tChina\tState\tCity\tLang\t2\t3\t64K\t\t\thttp://home\t\t" + url;
    }

    Channel one {1, "Alpha", "News", "China", "1", "4", "mms://alpha"};
    Channel mineOne {100001, "Mine one", "Pop", "China", "2", "3", "http://one"};
    Channel mineTwo {100002, "Mine two", "Rock", "", "", "", "http://two"};
    Channel loose {100003, "Loose", "Jazz", "Peru", "", "", "http://loose"};
    TfrmData tool {tree};
};

TEST_F(DataToolTest, ExportOfABranchIndentsRecordsAndGroupsAndLeavesSystemChannelsOut)
{
    ASSERT_TRUE(tool.ExportText(path("mine.txt"), top(-101)));
    EXPECT_EQ(file(path("mine.txt")), record(mineOne) + "\r\nFolder\r\n\t" + record(mineTwo) +
                                          "\r\n\tDeep\r\n\t\t" + record(mineOne) + "\r\n");
    // A sub-group as the branch: its children are not indented.
    ASSERT_TRUE(tool.ExportText(path("folder.txt"), child(top(-101), {1})));
    EXPECT_EQ(file(path("folder.txt")), record(mineTwo) + "\r\nDeep\r\n\t" + record(mineOne) + "\r\n");
    EXPECT_FALSE(tool.ExportText(path("none.txt"), nullptr));
}

TEST_F(DataToolTest, ExportOfAllDataWritesEachUserChannelOnceInTreeOrder)
{
    ASSERT_TRUE(platform::writeFileAtomically(path("all.txt"), "old contents that are replaced"));
    ASSERT_TRUE(tool.ExportAllRecords(path("all.txt")));
    EXPECT_EQ(file(path("all.txt")), record(mineOne) + "\r\n" + record(mineTwo) + "\r\n");
}

TEST_F(DataToolTest, ImportPlacesByDepthAndMergesIntoTheUserTable)
{
    writeImport(rest("Radio A", "http://a") + "\r\n" +           // no id
                "555\t" + rest("Radio B", "http://b") + "\r\n" + // an old id
                "\r\n  \r\n"                                     // blank lines
                "Group G\r\n"                                    // following lines one level deeper
                "\t" +
                rest("Radio C", "http://c") + "\r\n" + "\t\t\t" + rest("Too deep", "http://zz-deep") +
                "\r\n" + // imported, not placed
                rest("Radio D", "http://d") + "\r\n");
    ChannelNode *empty = top(-102);
    ASSERT_TRUE(tool.ImportText(path("in.txt"), empty));
    const std::string expected = "Empty:0\n Radio A:100004\n Radio B:100005\n Group G:-1\n  Radio C:100006\n"
                                 " Radio D:100008\n";
    EXPECT_EQ(shape(empty), expected);
    EXPECT_EQ(userRecord(100005), "100005\t" + rest("Radio B", "http://b"));
    EXPECT_EQ(userRecord(100007), "100007\t" + rest("Too deep", "http://zz-deep"));
    EXPECT_EQ(child(empty, {0})->imageIndex, 0);
    EXPECT_EQ(child(empty, {2})->imageIndex, 1);
    EXPECT_EQ(child(empty, {2})->stateIndex, -1);
    EXPECT_TRUE(tree.treeModified);

    // The second time every channel is found by name or location: same records, same nodes.
    const std::string table = userTableText();
    ChannelNode *groupNode = child(empty, {2});
    ASSERT_TRUE(tool.ImportText(path("in.txt"), empty));
    EXPECT_EQ(shape(empty), expected);
    EXPECT_EQ(child(empty, {2}), groupNode);
    EXPECT_EQ(userTableText(), table);
}

TEST_F(DataToolTest, ImportedChannelUpdatesTheFoundRecordAndRenamesEveryNodeOfIt)
{
    // Found by location although the name differs, and the old id 100003 is not kept.
    writeImport("100003\t" + rest("Renamed", "http://one") + "\r\n");
    ASSERT_TRUE(tool.ImportText(path("in.txt"), top(-102)));
    EXPECT_EQ(userRecord(100001), "100001\t" + rest("Renamed", "http://one"));
    EXPECT_EQ(userRecord(100003), record(loose));
    EXPECT_EQ(child(top(-101), {0})->caption, "Renamed");
    EXPECT_EQ(child(top(-101), {1, 2, 0})->caption, "Renamed");
    EXPECT_EQ(shape(top(-102)), "Empty:0\n Renamed:100001\n");
}

TEST_F(DataToolTest, ImportPlacementCases)
{
    struct Case {
        const char *name;
        std::string text;
        std::function<ChannelNode *()> target;
        std::function<ChannelNode *()> shown;
        std::string shape;
    } cases[] = {
        {"a channel target gets lines of its level before it",
         rest("X", "http://x") + "\r\nGroup H\r\n\t" + rest("Y", "http://y") + "\r\n" +
             rest("Z", "http://z") + "\r\n",
         [&] { return child(top(-101), {0}); }, [&] { return top(-101); },
         "Mine:0\n X:100004\n Group H:-1\n  Y:100005\n Z:100006\n Mine one:100001\n Folder:-1\n"
         "  Mine two:100002\n  Alpha:1\n  Deep:-1\n   Mine one:100001\n"},
        {"an indented first line is anchored under the target",
         "\t\t" + rest("First", "http://f") + "\r\n\t" + rest("Second", "http://s") + "\r\n",
         [&] { return top(-102); }, [&] { return top(-102); }, "Empty:0\n First:100004\n Second:100005\n"},
        {"a sub-group target",
         "Sub\r\n\t" + rest("In sub", "http://in") + "\r\n" + rest("Mine two", "") + "\r\n",
         [&] {
             return child(top(-101), {1, 2});
         },
         [&] {
             return child(top(-101), {1, 2});
         },
         "Deep:-1\n Mine one:100001\n Sub:-1\n  In sub:100004\n Mine two:100002\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(GetAppPath())).removeRecursively();
        SetUp();
        writeImport(c.text);
        ASSERT_TRUE(tool.ImportText(path("in.txt"), c.target()));
        EXPECT_EQ(shape(c.shown()), c.shape);
    }
}

TEST_F(DataToolTest, ImportWithoutATargetOrFileIsRefused)
{
    writeImport(rest("Radio A", "http://a") + "\r\n");
    EXPECT_FALSE(tool.ImportText(path("in.txt"), nullptr));
    EXPECT_FALSE(tool.ImportText(path("missing.txt"), top(-102)));
    bool asked = false;
    EXPECT_FALSE(RunImportData(
        tree, tool, nullptr,
        [&](const FileDialogOptions &, const std::string &) {
            asked = true;
            return path("in.txt");
        },
        [](const std::string &) {}));
    EXPECT_FALSE(asked);
    EXPECT_EQ(userTableText().find("Radio A"), std::string::npos);
}

TEST_F(DataToolTest, EscStopsAnImportMidway)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += rest("Radio " + std::to_string(i), "http://r" + std::to_string(i)) + "\r\n";
    writeImport(text);
    tool.show();
    QTimer::singleShot(0, &tool, [&] { QTest::keyClick(&tool, Qt::Key_Escape); });
    EXPECT_FALSE(tool.ImportText(path("in.txt"), top(-102)));
    EXPECT_TRUE(tool.Cancelled());
    EXPECT_LT(top(-102)->children.size(), 50u);
    // Showing the tool again clears the flag.
    tool.hide();
    tool.show();
    EXPECT_FALSE(tool.Cancelled());
}

TEST_F(DataToolTest, ACancelledExportLeavesTheOldFile)
{
    ASSERT_TRUE(platform::writeFileAtomically(path("mine.txt"), "old"));
    tool.show();
    QTimer::singleShot(0, &tool, [&] { QTest::keyClick(&tool, Qt::Key_Escape); });
    EXPECT_FALSE(tool.ExportText(path("mine.txt"), top(-101)));
    EXPECT_EQ(file(path("mine.txt")), "old");
}

TEST_F(DataToolTest, AnImportFileInTheLegacyCodePageIsConverted)
{
    writeImport("Caf\xe9\r\n\t" + rest("Caf\xe9 FM", "http://cafe") + "\r\n");
    ASSERT_TRUE(tool.ImportText(path("in.txt"), top(-102)));
    EXPECT_EQ(shape(top(-102)), "Empty:0\n Caf\xc3\xa9:-1\n  Caf\xc3\xa9 FM:100004\n");
    EXPECT_EQ(userRecord(100004), "100004\t" + rest("Caf\xc3\xa9 FM", "http://cafe"));
}

TEST_F(DataToolTest, ARemovedTargetEndsTheImportWithoutTouchingIt)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += rest("Radio " + std::to_string(i), "http://r" + std::to_string(i)) + "\r\n";
    writeImport(text);
    tool.SetTarget(top(-102));
    QTimer::singleShot(0, &tool, [&] { tree.Model().Remove(top(-102)); });
    EXPECT_FALSE(tool.ImportText(path("in.txt"), tool.Target()));
    EXPECT_EQ(tool.Target(), nullptr);
    EXPECT_EQ(top(-102), nullptr);
}

TEST_F(DataToolTest, AShownToolHoldsItsTargetWithAncestorsAndDescendants)
{
    ChannelNode *folder = child(top(-101), {1});
    tool.SetTarget(folder);
    EXPECT_FALSE(tool.HoldsNode(folder)); // hidden
    tool.show();
    EXPECT_TRUE(tool.HoldsNode(folder));
    EXPECT_TRUE(tool.HoldsNode(top(-101)));
    EXPECT_TRUE(tool.HoldsNode(child(folder, {2, 0})));
    EXPECT_FALSE(tool.HoldsNode(child(top(-101), {0})));
    EXPECT_FALSE(tool.HoldsNode(top(5)));
}

TEST_F(DataToolTest, ThePlaylistRefusesToRemoveWhatTheShownToolHolds)
{
    struct Host : FakePlaylistHost {
        TfrmData *tool = nullptr;
        bool ToolHoldsNode(const ChannelNode *node) override { return tool->HoldsNode(node); }
    } host;
    host.tool = &tool;
    PlaylistTreeCommands commands {tree, host};
    ChannelNode *folder = child(top(-101), {1});
    tool.SetTarget(folder);
    tool.show();
    EXPECT_FALSE(commands.CanRemoveNode(folder));
    EXPECT_FALSE(commands.CanRemoveNode(child(folder, {0})));
    EXPECT_TRUE(commands.CanRemoveNode(child(top(-101), {0})));
    tool.hide();
    EXPECT_TRUE(commands.CanRemoveNode(folder));
}

TEST_F(DataToolTest, ExportCommandProposesAFileNameAndReportsSuccess)
{
    ChannelNode *folder = child(top(-101), {1});
    folder->caption = "Fol/der:?";
    std::string proposed, title;
    std::vector<std::string> messages;
    ASSERT_TRUE(RunExportData(
        tree, tool, folder,
        [&](const FileDialogOptions &dialog, const std::string &name) {
            proposed = name;
            title = dialog.title.toStdString();
            EXPECT_EQ(dialog.filter.toStdString(), "Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
            return path("out.txt");
        },
        [&](const std::string &text) { messages.push_back(text); }));
    EXPECT_EQ(proposed, "Folder.txt");
    EXPECT_EQ(title, "Save File");
    EXPECT_EQ(messages, std::vector<std::string> {"Successfully done, Congratulations!"});
    EXPECT_EQ(tool.windowTitle().toStdString(), "Export Data - " + path("out.txt"));
    EXPECT_FALSE(tool.isVisible());
    EXPECT_EQ(file(path("out.txt")).substr(0, record(mineTwo).size()), record(mineTwo));

    // A cancelled dialog does nothing.
    EXPECT_FALSE(RunExportAllData(
        tool, [](const FileDialogOptions &, const std::string &) { return std::string(); },
        [&](const std::string &text) { messages.push_back(text); }));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DataToolTest, ImportCommandSavesTheTreeAndTheTargetGroup)
{
    writeImport(rest("Radio A", "http://a") + "\r\n");
    std::vector<std::string> messages;
    ASSERT_TRUE(RunImportData(
        tree, tool, top(-102),
        [&](const FileDialogOptions &dialog, const std::string &name) {
            EXPECT_EQ(dialog.title.toStdString(), "Open File");
            EXPECT_EQ(name, "");
            return path("in.txt");
        },
        [&](const std::string &text) { messages.push_back(text); }));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(tool.windowTitle().toStdString(), "Import Data - " + path("in.txt"));
    EXPECT_EQ(file(GetDataPath() + "tree_user2.dat"), "8/-1/-102/Empty\r\n\t0/-1/100004/Radio A\r\n");
}

} // namespace
