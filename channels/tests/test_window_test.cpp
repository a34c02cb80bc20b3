// The channel tester over real engines and local streams.

#include "channels/location_list.h"
#include "channels/playlist_window.h"
#include "channels/test_window.h"
#include "channels/tests/playlist_fake_host.h"
#include "channels/tests/tester_fixture.h"
#include "foundation/lang_strings.h"
#include "platform/ini/ini_file.h"
#include "playback/engines/wm_player.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gmock/gmock.h>
#include <memory>

namespace ferlio {
namespace {

class TesterTest : public ChannelToolsTest {
protected:
    void SetUp() override
    {
        ChannelToolsTest::SetUp();
        ResetLangStringsForTesting();
    }
    void TearDown() override
    {
        tester.reset();
        platform::setExtraMediaOptions({});
    }

    void makeTester()
    {
        tester = std::make_unique<TfrmTest>(tree);
        tester->ShowMessage = [this](const std::string &text) { messages.push_back(text); };
        tester->AskQuestion = [this](const std::string &text) {
            messages.push_back(text);
            return answer;
        };
        tester->Attempt().Clock = [this] { return nowMs; };
    }
    void loadGroup(const std::string &lines)
    {
        write("treesys.dat", "");
        write("treeuser.dat", "7/-1/-101/Mine=tree_user1.dat\r\n");
        write("tree_user1.dat", "7/-1/-101/Mine\r\n" + lines);
        tree.LoadTree(-1, -1);
        tree.LoadAllGroups();
    }
    ChannelNode *mine() { return topNamed("Mine"); }
    ChannelNode *topNamed(const std::string &caption)
    {
        for (int i = 0; i < tree.Model().TopCount(); ++i)
            if (tree.Model().Top(i)->caption == caption)
                return tree.Model().Top(i);
        return nullptr;
    }
    bool runToEnd(int ms = 60000)
    {
        return runUntil([this] { return !tester->Running(); }, ms);
    }
    std::vector<std::string> outputLines() const
    {
        std::vector<std::string> lines;
        for (const QString &line : tester->mmoOutput->toPlainText().split('\n', Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }
    TRadioTable &userRecord(int id)
    {
        table.SetEncry(false);
        SelectTableForId(table, id);
        table.Open();
        table.LoadByID(id);
        table.Close();
        return table;
    }
    std::string ini(const std::string &key) const
    {
        return platform::IniFile(GetUserIniFile()).readString("frmTest", key);
    }

    TestStreams streams;
    std::unique_ptr<TfrmTest> tester;
    std::vector<std::string> messages;
    bool answer = true;
    long long nowMs = 1000000;
    TRadioTable table;
};

TEST_F(TesterTest, AGroupIsGradedIntoMirroredResultFoldersAndOnlyUserRecordsAreWritten)
{
    const std::string good = streams.url("/good.mp3"), dead = streams.url("/dead.mp3");
    writeTable(false, {{100001, "Good", "", "", "0", "0", good},
                       {100002, "Dead", "", "", "0", "3", dead},
                       {100003, "Second", "", "", "0", "0", dead + "||" + good},
                       {100004, "Garbage", "", "", "0", "0", streams.url("/garbage.mp3")},
                       {100005, "Empty", "", "", "0", "0", ""},
                       {100006, "Radio", "", "", "0", "0", streams.url("/radio.mp3")}});
    writeTable(true, {{1, "Sys", "", "", "0", "0", good}, {2, "SysDead", "", "", "0", "4", dead}});
    const std::string systemBefore = file(GetSysDataFile());
    loadGroup("\t0/-1/100001/Good\r\n\t1/-1/-1/Folder\r\n\t\t0/-1/100002/Dead\r\n\t\t0/-1/100003/Second\r\n"
              "\t0/-1/1/Sys\r\n\t0/-1/2/SysDead\r\n\t0/-1/100004/Garbage\r\n\t0/-1/100005/Empty\r\n"
              "\t0/-1/100006/Radio\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(messages, std::vector<std::string> {"Done!"});
    EXPECT_FALSE(tester->isVisible());

    ChannelNode *goodFolder = topNamed("Mine-Good");
    ChannelNode *badFolder = topNamed("Mine-Bad");
    ASSERT_TRUE(goodFolder && badFolder);
    EXPECT_EQ(GetNodeKey(goodFolder), TreeKey::NewUserGroup);
    EXPECT_EQ(shape(goodFolder),
              "Mine-Good:0\n Good:100001\n Folder:-1\n  Second:100003\n Sys:1\n Radio:100006\n");
    EXPECT_EQ(shape(badFolder),
              "Mine-Bad:0\n Folder:-1\n  Dead:100002\n SysDead:2\n Garbage:100004\n Empty:100005\n");

    const std::vector<std::string> lines = outputLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].substr(0, 18), "100001\tGood\t-Good\t");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "\t1/1");
    EXPECT_EQ(lines[2].substr(0, 20), "100003\tSecond\t-Good\t");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 4), "\t2/2");
    EXPECT_EQ(lines[6], "100005\tEmpty\t-Bad\t0\t0/0");

    EXPECT_EQ(userRecord(100001).VValidity, "4");
    EXPECT_EQ(userRecord(100002).VValidity, "1");
    EXPECT_EQ(userRecord(100003).VValidity, "4");
    EXPECT_EQ(userRecord(100003).VStreamURL, good + "||" + dead) << "the working location first";
    EXPECT_EQ(userRecord(100004).VValidity, "1");
    EXPECT_EQ(userRecord(100005).VValidity, "1");
    EXPECT_THAT(userRecord(100006).VSpeed, ::testing::MatchesRegex("12[0-9]K"))
        << "from the stream's bit rate";
    EXPECT_EQ(file(GetSysDataFile()), systemBefore) << "system records are never written";

    // The result groups are in the tree files and their group files.
    EXPECT_NE(file(GetDataPath() + "treeuser.dat").find("Mine-Good="), std::string::npos);
    const std::string goodFile = goodFolder->text.substr(goodFolder->text.find(',') + 1);
    EXPECT_NE(file(GetDataPath() + goodFile).find("\t\t0/-1/100003/Second"), std::string::npos);
    // A finished run keeps no current node: the next Go starts over.
    EXPECT_EQ(ini("sCurNode"), "");
}

TEST_F(TesterTest, ALocationIsGradedInTheEngineThatPlaysIt)
{
    // No known extension: the server is asked, as the player asks it.
    streams.server.on("/tone", test::HttpTestServer::file(TestStreams::mp3(), "audio/mpeg"));
    streams.server.on("/live/", test::HttpTestServer::file(TestStreams::mp3(), "audio/mpeg"));
    writeTable(false, {{100001, "Tone", "", "", "0", "0", streams.url("/tone")},
                       {100002, "Live", "", "", "0", "0", streams.url("/live/")}});
    loadGroup("\t0/-1/100001/Tone\r\n\t0/-1/100002/Live\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd());
    const std::vector<std::string> lines = outputLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 18), "100001\tTone\t-Good\t");
    EXPECT_EQ(lines[1].substr(0, 18), "100002\tLive\t-Good\t");
    EXPECT_EQ(tester->Attempt().Format(), '2');
    EXPECT_EQ(userRecord(100002).VValidity, "4");
}

TEST_F(TesterTest, ValidityFollowsTheSecondsAStreamTookToStart)
{
    struct Case {
        int seconds;
        std::string validity;
    };
    for (const Case &c : {Case {0, "4"}, Case {9, "4"}, Case {10, "3"}, Case {29, "3"}, Case {30, "2"}}) {
        SCOPED_TRACE(c.seconds);
        streams.release = false;
        writeTable(false, {{100001, "Slow", "", "", "0", "0", streams.url("/slow.mp3")}});
        loadGroup("\t0/-1/100001/Slow\r\n");
        const int asked = streams.slowAsked;
        makeTester();
        tester->ShowFor(mine());
        tester->btnStartClick();
        ASSERT_TRUE(runUntil([&] { return streams.slowAsked > asked; }));
        nowMs += c.seconds * 1000 + 500;
        streams.release = true;
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(userRecord(100001).VValidity, c.validity);
        EXPECT_NE(outputLines().at(0).find("\t-Good\t" + std::to_string(c.seconds) + "\t1/1"),
                  std::string::npos);
        tester.reset();
        for (const std::string &name : {table.TableName(), table.IdpName(), table.IdiName()})
            std::remove(name.c_str());
    }
}

TEST_F(TesterTest, ALocationThatNeverAnswersFailsAfterTheTimeOutAndTheNextIsTried)
{
    writeTable(false, {{100001, "Mute", "", "", "0", "0",
                        streams.url("/silent.mp3") + "||" + streams.url("/good.mp3")}});
    loadGroup("\t0/-1/100001/Mute\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runUntil([&] { return streams.server.requestCount("/silent.mp3") > 0; }));
    nowMs += TfrmTest::kTimeoutSeconds * 1000;
    // 120 seconds are not yet more than 120.
    ASSERT_TRUE(runUntil([&] { return !tester->tmrCheck->isActive(); }, 1000) == false);
    EXPECT_EQ(streams.server.requestCount("/good.mp3"), 0);
    nowMs += 1000;
    ASSERT_TRUE(runToEnd());
    EXPECT_NE(outputLines().at(0).find("-Good\t0\t2/2"), std::string::npos) << outputLines().at(0);
    EXPECT_EQ(userRecord(100001).VStreamURL, streams.url("/good.mp3") + "||" + streams.url("/silent.mp3"));
}

TEST_F(TesterTest, PauseStopsAtOnceAndARestartResumesWhereItStopped)
{
    writeTable(false, {{100001, "Dead", "", "", "0", "0", streams.url("/dead.mp3")},
                       {100002, "One", "", "", "0", "0", streams.url("/good.mp3")},
                       {100003, "Slow", "", "", "0", "0", streams.url("/slow.mp3")},
                       {100004, "Three", "", "", "0", "0", streams.url("/good3.mp3")}});
    loadGroup("\t0/-1/100001/Dead\r\n\t1/-1/-1/Sub\r\n\t\t0/-1/100002/One\r\n\t\t0/-1/100003/Slow\r\n"
              "\t0/-1/100004/Three\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runUntil([&] { return streams.slowAsked > 0; }));
    tester->btnPauseClick();
    EXPECT_TRUE(tester->Paused());
    EXPECT_EQ(tester->btnPause->text(), "Continue");
    EXPECT_EQ(tester->InfoLbl->text(), "Paused");
    EXPECT_FALSE(tester->tmrCheck->isActive());
    EXPECT_EQ(ini("sCurNode"), "Mine->Sub->One");
    EXPECT_EQ(ini("sPreNodeGood"), "Mine->Sub->One");
    EXPECT_EQ(ini("sPreNodeBad"), "Mine->Sub");
    EXPECT_EQ(ini("dNodeGood"), "Mine-Good->Sub->One");
    EXPECT_EQ(ini("dNodeBad"), "Mine-Bad->Sub");
    // Nothing is tested while paused.
    streams.release = true;
    EXPECT_FALSE(runUntil([&] { return streams.server.requestCount("/good3.mp3") > 0; }, 1500));

    // The program ends here; a new one loads the saved tree and goes on.
    tester->btnStopClick();
    tester.reset();
    tree.LoadTree(-1, -1);
    tree.LoadAllGroups();
    ASSERT_TRUE(topNamed("Mine-Good"));
    EXPECT_EQ(shape(topNamed("Mine-Good")), "Mine-Good:0\n Sub:-1\n  One:100002\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(shape(topNamed("Mine-Good")),
              "Mine-Good:0\n Sub:-1\n  One:100002\n  Slow:100003\n Three:100004\n");
    EXPECT_EQ(shape(topNamed("Mine-Bad")), "Mine-Bad:0\n Dead:100001\n Sub:-1\n");
    EXPECT_EQ(streams.server.requestCount("/good.mp3"), 1)
        << "the channels before the pause are not tested again";
    EXPECT_EQ(streams.server.requestCount("/dead.mp3"), 1);
}

TEST_F(TesterTest, StopThenGoInTheSameWindowStartsOver)
{
    writeTable(false, {{100001, "Dead", "", "", "0", "0", streams.url("/dead.mp3")},
                       {100002, "Slow", "", "", "0", "0", streams.url("/slow.mp3")}});
    loadGroup("\t0/-1/100001/Dead\r\n\t0/-1/100002/Slow\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runUntil([&] { return streams.slowAsked > 0; }));
    tester->btnStopClick();
    EXPECT_FALSE(tester->Running());
    EXPECT_EQ(tester->InfoLbl->text(), "Stopped");
    EXPECT_TRUE(tester->btnStart->isEnabled());
    streams.release = true;
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(streams.server.requestCount("/dead.mp3"), 2);
    EXPECT_EQ(shape(topNamed("Mine-Bad")), "Mine-Bad:0\n Dead:100001\n");
}

TEST_F(TesterTest, HeldNodesCannotBeRemovedAndClosingAsksFirst)
{
    writeTable(false, {{100001, "Slow", "", "", "0", "0", streams.url("/slow.mp3")}});
    loadGroup("\t1/-1/-1/Sub\r\n\t\t0/-1/100001/Slow\r\n\t\t0/-1/100002/Later\r\n");
    ChannelNode *sub = child(mine(), {0});
    makeTester();
    tester->ShowFor(sub);
    tester->btnStartClick();
    ASSERT_TRUE(runUntil([&] { return streams.slowAsked > 0; }));
    EXPECT_TRUE(tester->IsNodeInUse(mine()));
    EXPECT_TRUE(tester->IsNodeInUse(sub));
    EXPECT_TRUE(tester->IsNodeInUse(child(sub, {0})));
    EXPECT_FALSE(tester->IsNodeInUse(child(sub, {1})));
    // Below the top level the result folders are sub-groups before the branch.
    EXPECT_EQ(shape(mine()), "Mine:0\n Sub-Good:-1\n Sub-Bad:-1\n Sub:-1\n  Slow:100001\n  Later:100002\n");

    answer = false;
    tester->close();
    EXPECT_TRUE(tester->isVisible());
    EXPECT_EQ(messages.back(), LangStrings(87));
    answer = true;
    tester->close();
    EXPECT_FALSE(tester->isVisible());
    EXPECT_FALSE(tester->Running());
    EXPECT_FALSE(tester->IsNodeInUse(mine()));
}

TEST_F(TesterTest, ATreeReloadEndsTheRunWithoutTouchingFreedNodes)
{
    writeTable(false, {{100001, "Slow", "", "", "0", "0", streams.url("/slow.mp3")}});
    loadGroup("\t0/-1/100001/Slow\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runUntil([&] { return streams.slowAsked > 0; }));
    tree.LoadTree(-1, -1);
    EXPECT_FALSE(tester->Running());
    EXPECT_EQ(tester->BranchRoot(), nullptr);
    streams.release = true;
    runUntil([] { return false; }, 500);
    tester->btnStartClick();
    EXPECT_FALSE(tester->Running());
}

TEST_F(TesterTest, AGroupOfFiveThousandChannelsWithoutLocationsRunsThrough)
{
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "\t0/-1/" + std::to_string(200001 + i) + "/Channel " + std::to_string(i) + "\r\n";
    loadGroup(lines);
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd(120000));
    EXPECT_EQ(topNamed("Mine-Bad")->children.size(), 5000u);
    EXPECT_EQ(outputLines().size(), 5000u);
}

TEST_F(TesterTest, PathsOfAnotherBranchDoNotResume)
{
    writeTable(false, {{100001, "Dead", "", "", "0", "0", streams.url("/dead.mp3")},
                       {100002, "One", "", "", "0", "0", streams.url("/good.mp3")}});
    loadGroup("\t0/-1/100001/Dead\r\n\t0/-1/100002/One\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd());
    // Keys left by a run on another group whose captions match below its root.
    platform::IniFile ini(GetUserIniFile());
    ini.writeString("frmTest", "sCurNode", "Other->One");
    ini.writeString("frmTest", "sPreNodeGood", "Other->One");
    ini.writeString("frmTest", "sPreNodeBad", "Other->Dead");
    ini.writeString("frmTest", "dNodeGood", "Mine-Good->One");
    ini.writeString("frmTest", "dNodeBad", "Mine-Bad->Dead");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(streams.server.requestCount("/good.mp3"), 2) << "started over instead of skipping One";
}

} // namespace
} // namespace ferlio

namespace ferlio {
namespace {

TEST_F(TesterTest, ThePlaylistWindowOwnsItsTesterAndKeepsItsNodes)
{
    ASSERT_TRUE(WriteSampleTree(GetDataPath()));
    FakePlaylistHost host;
    TfrmPlayList window(host);
    window.LoadTree(-1, -1);
    ChannelNode *group = window.Tree().FindGroupByKey(-101);
    window.rtvRadio->Select(group);
    EXPECT_TRUE(window.Commands().CanRemoveNode(group));
    window.nTestRadio->trigger();
    TfrmTest *shown = window.Tools().Tester();
    ASSERT_TRUE(shown && shown->isVisible());
    EXPECT_EQ(shown->parent(), &window);
    EXPECT_EQ(shown->BranchRoot(), group);
    EXPECT_FALSE(window.Commands().CanRemoveNode(group)) << "the branch under test stays";
    shown->close();
    EXPECT_TRUE(window.Commands().CanRemoveNode(group));
}

TEST_F(TesterTest, ATestLeavesThePlayingProgramAlone)
{
    test::IcyStreamOptions icy;
    icy.mp3 = TestStreams::mp3();
    streams.server.on("/program.mp3", test::icyStream(icy));
    QWidget panel;
    TWMPlayer program(&panel);
    std::vector<int> states;
    program.OnStateChange = [&states](TPlayer *, int state) { states.push_back(state); };
    program.SetVolume(70);
    program.SetUrl(streams.url("/program.mp3"));
    ASSERT_TRUE(runUntil([&] { return !states.empty() && states.back() == psPlaying; }));

    writeTable(false, {{100001, "Good", "", "", "0", "0", streams.url("/good.mp3")},
                       {100002, "Dead", "", "", "0", "0", streams.url("/dead.mp3")}});
    loadGroup("\t0/-1/100001/Good\r\n\t0/-1/100002/Dead\r\n");
    makeTester();
    tester->ShowFor(mine());
    tester->btnStartClick();
    ASSERT_TRUE(runToEnd());
    runUntil([] { return false; }, 300);
    EXPECT_EQ(states.back(), psPlaying);
    EXPECT_EQ(program.PlayState, psPlaying);
    EXPECT_EQ(program.Volume, 70);
    EXPECT_FALSE(program.Mute);
    program.OnStateChange = nullptr;
}

} // namespace
} // namespace ferlio
