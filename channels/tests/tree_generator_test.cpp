/*
 * Runs the tree generator window against two small channel tables and a loaded tree, and checks
 * the nodes, messages and saved files that come out. The fixture fills the tables, loads the tree
 * and puts recorders in place of the window's question and message callbacks. A test then picks a
 * table and levels in the combo boxes, selects a node in the view, calls Go() and compares the
 * printed shape of GeneratedRoot(). Tests that interrupt a run queue a zero-delay timer
 * beforehand, which can fire only once Go() lets events be processed.
 */
#include "channels/tests/channel_tools_fixture.h"
#include "channels/tree_generator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace ferlio;

class TreeGeneratorTest : public ChannelToolsTest {
protected:
    void SetUp() override
    {
        ChannelToolsTest::SetUp();
        // The rows differ in their gaps: Beta has no country, and record 3 has no name, so it is
        // left out when levels are chosen but listed with an empty caption when none are.
        writeTable(true, {{1, "Alpha", "News", "China", "1", "4", "mms://a"},
                          {2, "Beta", "News", "", "2", "", "mms://b"},
                          {3, "", "Pop", "Peru", "", "", "mms://c"}});
        // User ids start at 100001, so the value printed after a caption tells which table a
        // channel came from.
        writeTable(false, {{100001, "Mine one", "Pop", "China", "", "", "http://one"},
                           {100002, "Mine two", "Rock", "", "", "", "http://two"}});
        loadTree();
        // The answer is read when the question is asked, so a test can change abortAnswer between
        // two runs of the same window.
        generator.askAbort = [this](const std::string &text) {
            questions.push_back(text);
            return abortAnswer;
        };
        generator.showMessage = [this](const std::string &text) { messages.push_back(text); };
        generator.edtGroup->setText("Gen");
        generator.show();
    }
    // The new records join the two from SetUp(), so a count of 200 makes 202, and ids from 100010
    // up do not collide with 100001 and 100002. A failed ASSERT_TRUE leaves this helper only, not
    // the test that called it.
    void manyUserRecords(int count)
    {
        TRadioTable table;
        SelectTableForId(table, 100001);
        ASSERT_TRUE(table.Open());
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(
                table.AppendRecord(record({100010 + i, "R" + std::to_string(i), "G", "", "", "", "u"})));
    }

    // Built before SetUp() runs, thus before the tables are written and the tree is loaded.
    TfrmTreeGenerator generator {tree};
    std::vector<std::string> questions, messages;
    bool abortAnswer = true;
};

// Reads both tables, so News is filled by system records and Rock by a user record. Pop holds just
// record 100001, because record 3 of the same genre has no name.
TEST_F(TreeGeneratorTest, GenreThenCountryNestsGroupsWithUnknownForEmptyValues)
{
    EXPECT_EQ(generator.cbbTable->currentText(), "System Data");
    // "None" and the eight classifications, the items 0 to 8 of ClassifyValue().
    EXPECT_EQ(generator.cbbLevel[4]->count(), 9);
    generator.cbbTable->setCurrentIndex(0); // All
    generator.cbbLevel[0]->setCurrentIndex(1);
    generator.cbbLevel[2]->setCurrentIndex(3); // a "None" between levels is passed over
    ChannelNode *mine = top(-101);
    view.Select(mine);
    // Read before the run, because the new top group is expected to take exactly this index.
    const int image = tree.NextTopImageIndex();
    generator.Go();

    ChannelNode *root = generator.GeneratedRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent, tree.Model().root());
    // The group goes in right before the selected node, which moves down by one row.
    EXPECT_EQ(root->row() + 1, mine->row());
    EXPECT_EQ(root->text, "-101,tree_user3.dat");
    EXPECT_EQ(root->imageIndex, image);
    EXPECT_EQ(view.Selected(), root);
    // The record without a name is left out.
    EXPECT_EQ(shape(root), "Gen:0\n"
                           " News:-1\n  China:-1\n   Alpha:1\n  Unknown:-1\n   Beta:2\n"
                           " Pop:-1\n  China:-1\n   Mine one:100001\n"
                           " Rock:-1\n  Unknown:-1\n   Mine two:100002\n");
    EXPECT_EQ(child(root, {0})->imageIndex, 1);
    EXPECT_EQ(child(root, {0, 0, 0})->imageIndex, 0);
    EXPECT_EQ(child(root, {0, 0, 0})->stateIndex, -1);
    EXPECT_EQ(messages, std::vector<std::string> {"Successfully done, Congratulations!"});
    EXPECT_FALSE(generator.isVisible());
    EXPECT_TRUE(generator.btnStart->isEnabled());
    EXPECT_TRUE(generator.cbbTable->isEnabled());

    // The new group is saved with the tree.
    tree.SaveTree();
    EXPECT_NE(file(GetDataPath() + "treeuser.dat").find("/-101/Gen=tree_user3.dat"), std::string::npos);
    const std::string saved = file(GetDataPath() + "tree_user3.dat");
    EXPECT_NE(saved.find("Gen\r\n"), std::string::npos);
    // Three tabs give the depth: Gen has none, Rock one, Unknown two and Mine two three.
    EXPECT_NE(saved.find("\t\t\t0/-1/100002/Mine two\r\n"), std::string::npos);
}

// The selected node lies inside a group, so the result becomes its sibling at row 0 with value -1,
// not a top node with value 0. The table box still stands at "System Data", which is why no user
// record shows up.
TEST_F(TreeGeneratorTest, WithoutLevelsEveryRecordIsListedInASubGroupBeforeTheSelection)
{
    ChannelNode *mineOne = child(top(-101), {0});
    view.Select(mineOne);
    generator.Go();
    ChannelNode *root = generator.GeneratedRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent, top(-101));
    EXPECT_EQ(root->row(), 0);
    EXPECT_EQ(root->value, -1);
    EXPECT_EQ(root->imageIndex, 1);
    EXPECT_EQ(root->selectedIndex, 1);
    EXPECT_EQ(shape(root), "Gen:-1\n Alpha:1\n Beta:2\n :3\n");
}

TEST_F(TreeGeneratorTest, TheLanguageFileTranslatesTheWindow)
{
    QDir().mkpath(QString::fromStdString(GetAppPath() + "Language"));
    ASSERT_TRUE(platform::writeFileAtomically(
        GetAppPath() + "Language/eng.ini", "[frmTreeGenerator]\nlblGroup=Group name\ncbbLevel2.Item1=Style\n"
                                           "btnStart=Start\n"));
    // A second window is needed, since the fixture's own was built before the language file
    // existed. Its keys count levels from 1, so cbbLevel2 is cbbLevel[1], and cbbLevel[0] keeps
    // its built-in "Genre".
    TfrmTreeGenerator translated {tree};
    EXPECT_EQ(translated.findChild<QLabel *>("lblGroup")->text(), "Group name");
    EXPECT_EQ(translated.cbbLevel[1]->itemText(1), "Style");
    EXPECT_EQ(translated.cbbLevel[0]->itemText(1), "Genre");
    EXPECT_EQ(translated.btnStart->text(), "Start");
}

TEST_F(TreeGeneratorTest, ClassificationValues)
{
    TRadioTable table;
    table.ParseRecord(record({5, "N", "Jazz", "Peru", "3", "2", "u"}));
    // item is a row of a level box and expected the group caption it leads to. An empty format
    // gives the same "Auto" as "5", and an empty validity the same "Unknown" as "0".
    struct Case {
        int item;
        std::string format, validity, expected;
    } cases[] = {
        {0, "", "", ""},      {1, "", "", "Jazz"},     {2, "", "", "Lang"},    {3, "", "", "Peru"},
        {4, "", "", "State"}, {5, "", "", "City"},     {6, "3", "", "RP"},     {6, "4", "", "WMP"},
        {6, "5", "", "Auto"}, {6, "", "", "Auto"},     {7, "", "", "64K"},     {8, "", "1", "Bad"},
        {8, "", "4", "Best"}, {8, "", "0", "Unknown"}, {8, "", "", "Unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + c.format + " " + c.validity);
        table.VFormat = c.format;
        table.VValidity = c.validity;
        EXPECT_EQ(TfrmTreeGenerator::ClassifyValue(table, c.item), c.expected);
    }
}

// The queued close() arrives in the middle of Go(). After "no" the run goes on to its message,
// after "yes" it ends without one, and both times the window is hidden and the group made so far
// stays.
TEST_F(TreeGeneratorTest, ClosingWhileRunningAsksAndAbortsOnYes)
{
    manyUserRecords(200);
    generator.cbbTable->setCurrentIndex(2);
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        abortAnswer = answer;
        questions.clear();
        messages.clear();
        generator.show();
        QTimer::singleShot(0, &generator, [&] { generator.close(); });
        generator.Go();
        EXPECT_EQ(questions, std::vector<std::string> {"Executing a task, really want to abort?"});
        EXPECT_EQ(generator.Cancelled(), answer);
        EXPECT_EQ(messages.size(), answer ? 0u : 1u);
        EXPECT_FALSE(generator.isVisible());
        EXPECT_TRUE(generator.btnStart->isEnabled());
        ASSERT_NE(generator.GeneratedRoot(), nullptr);
        // A full run lists all 2 + 200 user records, so fewer than 202 children means that it
        // stopped early.
        EXPECT_EQ(generator.GeneratedRoot()->children.size() < 202u, answer);
    }
    // Closing when idle asks nothing.
    questions.clear();
    generator.show();
    generator.close();
    EXPECT_TRUE(questions.empty());
}

TEST_F(TreeGeneratorTest, TheGeneratedRootAndItsAncestorsAreHeldWhileShown)
{
    // The group goes in at row 1, so child 0 of the same folder is a sibling that must not be
    // held.
    view.Select(child(top(-101), {1}));
    generator.cbbTable->setCurrentIndex(2);
    generator.cbbLevel[0]->setCurrentIndex(1);
    generator.Go();
    ChannelNode *root = generator.GeneratedRoot();
    // Go() has hidden the window, and nodes are held only while it is shown.
    generator.show();
    EXPECT_TRUE(generator.HoldsNode(root));
    EXPECT_TRUE(generator.HoldsNode(top(-101)));
    EXPECT_FALSE(generator.HoldsNode(child(root, {0})));
    EXPECT_FALSE(generator.HoldsNode(child(top(-101), {0})));
    generator.hide();
    EXPECT_FALSE(generator.HoldsNode(root));
}

TEST_F(TreeGeneratorTest, RemovingTheGeneratedGroupStopsTheRun)
{
    manyUserRecords(100);
    generator.cbbTable->setCurrentIndex(2);
    view.Select(top(-101));
    // The root is asked for when the timer fires, because it does not exist yet when the timer is
    // queued.
    QTimer::singleShot(0, &generator, [&] { tree.Model().Remove(generator.GeneratedRoot()); });
    generator.Go();
    EXPECT_EQ(generator.GeneratedRoot(), nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(generator.btnStart->isEnabled());
    EXPECT_EQ(tree.Model().TopCount(), 3);
}

} // namespace
