#include "channels/music_list.h"
#include "foundation/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;
namespace fs = std::filesystem;

class MusicListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(root + "/app"));
    }
    std::string touch(const std::string &rel)
    {
        const std::string path = root + "/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    std::string readList()
    {
        std::ifstream in(MusicListFileName(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
};

TEST(MusicListNames, AcceptedExtensions)
{
    const struct {
        const char *name;
        bool accepted;
    } cases[] = {{"/m/a.mp3", true},    {"/m/A.MP3", true},    {"/m/b.wma", true},  {"/m/c.rm33j", true},
                 {"/m/d.dvr-ms", true}, {"/m/list.m3u", true}, {"/m/e.txt", false}, {"/m/noext", false},
                 {"/m/f.", false},      {"/m/g.mp", false},    {"/m/h.p3", false},  {"/m.mp3/x", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsAcceptedMusicFile(c.name), c.accepted) << c.name;
}

TEST(MusicListNames, DisplayText)
{
    EXPECT_EQ(MusicDisplayText(8, 10, "/m/song.one.mp3"), " 9. song.one");
    EXPECT_EQ(MusicDisplayText(9, 10, "/m/x.mp3"), "10. x");
    EXPECT_EQ(MusicDisplayText(0, 5, "http://h/a.mp3"), "1. http://h/a.mp3");
    EXPECT_EQ(MusicDisplayText(0, 100, "/m/noext"), "  1. noext");
}

TEST_F(MusicListTest, OpenFilterBeforeConversion)
{
    const std::string f = MusicOpenFilter();
    EXPECT_EQ(f.rfind("MP3 Audio Files (*.mp3;*.mp2;*.mpa;*.mp1;*.mpga)|*.mp3;*.mp2;*.mpa;*.mp1;*.mpga|"
                      "Playlist Files (*.m3u;*.asx;*.pls;*.xpl;*.rmp;*.wax;*.wpl;*.wvx;*.wmx)|",
                      0),
              0u);
    EXPECT_NE(f.find("|Real Media Files (*.ra;*.rax;*.rm;"), std::string::npos);
    EXPECT_NE(f.find(";*.rm33j;*.rjs)|*.ra;"), std::string::npos);
    EXPECT_NE(f.find(";*.mpv2;*.mp2v)|*.asf;"), std::string::npos);
    EXPECT_EQ(f.substr(f.size() - 27), ";*.mp2v|All Files (*.*)|*.*");
}

TEST_F(MusicListTest, FolderScanAddsAllLevelsSortedAndSkipsDotNamesAndOtherFiles)
{
    touch("m/b.mp3");
    touch("m/a.MP3");
    touch("m/notes.txt");
    touch("m/.hidden.mp3");
    touch("m/.dot/x.mp3");
    touch("m/sub/c.wma");
    touch("m/sub/deep/d.m3u");
    MusicList list;
    EXPECT_EQ(list.AddMusicFiles({"", root + "/m/"}, -1), 4);
    EXPECT_EQ(list.entries(), (std::vector<std::string> {root + "/m/a.MP3", root + "/m/b.mp3",
                                                         root + "/m/sub/c.wma", root + "/m/sub/deep/d.m3u"}));
    EXPECT_TRUE(list.modified());
}

TEST_F(MusicListTest, FolderScanDoesNotFollowALinkLoop)
{
    touch("m/a.mp3");
    fs::create_directory_symlink(root + "/m", root + "/m/loop");
    MusicList list;
    EXPECT_EQ(list.AddMusicFiles({root + "/m"}, -1), 1);
}

TEST_F(MusicListTest, InsertKeepsOrderAndCountsOnlyAccepted)
{
    const auto a = touch("a.mp3"), b = touch("b.mp3"), c = touch("c.wav"), t = touch("t.txt");
    MusicList list;
    list.AddMusicFiles({a, b}, -1);
    EXPECT_EQ(list.AddMusicFiles({c, t, root + "/missing.mp3", c}, 1), 2);
    EXPECT_EQ(list.entries(), (std::vector<std::string> {a, c, c, b}));
}

TEST_F(MusicListTest, SaveAndLoadRoundTripWithCrLf)
{
    const auto a = touch("a.mp3"), b = touch("b b.mp3");
    MusicList list;
    list.AddMusicFiles({a, b}, -1);
    list.InsertLocation("http://host/live", -1);
    ASSERT_TRUE(list.SaveMusicList());
    EXPECT_EQ(readList(), a + "\r\n" + b + "\r\nhttp://host/live\r\n");

    MusicList loaded;
    loaded.LoadMusicList(2);
    EXPECT_EQ(loaded.entries(), list.entries());
    EXPECT_EQ(loaded.GetMusicIndex(), 2);
    EXPECT_EQ(loaded.itemIndex(), 2);
    EXPECT_EQ(loaded.GetCurrentMusic(), "http://host/live");
    EXPECT_FALSE(loaded.modified());

    MusicList beyond;
    beyond.LoadMusicList(3);
    EXPECT_EQ(beyond.GetMusicIndex(), 0);
}

TEST_F(MusicListTest, LoadSkipsEmptyLinesAndAcceptsLfOnly)
{
    std::ofstream(MusicListFileName()) << "/m/a.mp3\n\n/m/b.mp3\r\n\r\n";
    MusicList list;
    list.LoadMusicList(0);
    EXPECT_EQ(list.entries(), (std::vector<std::string> {"/m/a.mp3", "/m/b.mp3"}));
}

TEST_F(MusicListTest, SavingAnEmptiedList)
{
    const auto a = touch("a.mp3");
    MusicList list;
    list.AddMusicFiles({a}, -1);
    list.Clear();
    ASSERT_TRUE(list.SaveMusicList());
    EXPECT_FALSE(fs::exists(MusicListFileName())); // nothing created

    std::ofstream(MusicListFileName()) << "old\r\n";
    MusicList loaded;
    loaded.LoadMusicList(0);
    loaded.Clear();
    ASSERT_TRUE(loaded.SaveMusicList());
    EXPECT_TRUE(fs::exists(MusicListFileName()));
    EXPECT_EQ(readList(), "");
}

TEST_F(MusicListTest, UnmodifiedListIsNotWritten)
{
    std::ofstream(MusicListFileName()) << "keep\r\n";
    MusicList list;
    list.LoadMusicList(0);
    ASSERT_TRUE(list.SaveMusicList());
    EXPECT_EQ(readList(), "keep\r\n");
}

TEST_F(MusicListTest, StepWrapsBothWays)
{
    std::ofstream(MusicListFileName()) << "a\r\nb\r\nc\r\n";
    MusicList list;
    list.LoadMusicList(2);
    list.StepMusic(1);
    EXPECT_EQ(list.GetMusicIndex(), 0);
    EXPECT_EQ(list.itemIndex(), 0);
    list.StepMusic(2);
    EXPECT_EQ(list.GetMusicIndex(), 2);
    list.setItemIndex(1);
    list.StepMusic(0);
    EXPECT_EQ(list.GetMusicIndex(), 1);
    list.SetMusicIndex(7);
    EXPECT_EQ(list.GetMusicIndex(), 1);

    MusicList empty;
    empty.StepMusic(1);
    EXPECT_EQ(empty.GetMusicIndex(), -1);
    EXPECT_EQ(empty.GetCurrentMusic(), "");
}

TEST_F(MusicListTest, Find)
{
    std::ofstream(MusicListFileName()) << "/m/Alpha.mp3\r\n/m/beta.mp3\r\n/m/gamma.mp3\r\n";
    MusicList list;
    list.LoadMusicList(0);
    list.setItemIndex(-1);
    // The only match is the first entry.
    EXPECT_TRUE(list.FindMusic({"alpha", 1, false, 0}, true));
    EXPECT_EQ(list.itemIndex(), 0);
    EXPECT_EQ(list.findHit(), 0);
    EXPECT_FALSE(list.FindMusic({"alpha", 1, false, 0}, true));
    EXPECT_EQ(list.itemIndex(), 2);
    EXPECT_EQ(list.findHit(), -1);
    EXPECT_TRUE(list.FindMusic({"2.beta", 0, true, 1}, false));
    EXPECT_EQ(list.itemIndex(), 1);
    EXPECT_FALSE(list.FindMusic({"Beta", 0, true, 0}, false));
    EXPECT_EQ(list.itemIndex(), 0);
    EXPECT_FALSE(list.FindMusic({"beta", 1, false, 1}, false)); // exact needs the number
}

TEST_F(MusicListTest, DeleteAndMove)
{
    std::ofstream(MusicListFileName()) << "a\r\nb\r\nc\r\nd\r\ne\r\n";
    MusicList list;
    list.LoadMusicList(0);
    EXPECT_EQ(list.MoveRows({0, 2}, 4), (std::vector<int> {2, 3}));
    EXPECT_EQ(list.entries(), (std::vector<std::string> {"b", "d", "a", "c", "e"}));
    EXPECT_EQ(list.MoveRows({3, 4}, 0), (std::vector<int> {0, 1}));
    EXPECT_EQ(list.entries(), (std::vector<std::string> {"c", "e", "b", "d", "a"}));
    EXPECT_TRUE(list.modified());
    EXPECT_EQ(list.DeleteRows({1, 2}), 1);
    EXPECT_EQ(list.entries(), (std::vector<std::string> {"c", "d", "a"}));
    EXPECT_EQ(list.DeleteRows({2}), 1); // none after it: the last
    EXPECT_EQ(list.DeleteRows({0, 1}), -1);
}

} // namespace

namespace {

TEST(MusicListDrops, RouteOutsideDrop)
{
    using ferlio::OutsideDrop;
    const struct {
        const char *text;
        bool location, treeShown;
        OutsideDrop route;
    } cases[] = {
        {"/d/update.ZIP", false, true, OutsideDrop::UpdateData},
        {"http://h/data.zip", true, false, OutsideDrop::UpdateData},
        {"/d/a.mp3", false, false, OutsideDrop::MusicList},
        {"http://h/live", true, false, OutsideDrop::MusicList},
        {"http://h/live", true, true, OutsideDrop::ChannelEditor},
        {"/d/a.mp3", false, true, OutsideDrop::Ignore},
        {"", false, false, OutsideDrop::Ignore},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ferlio::RouteOutsideDrop(c.text, c.location, c.treeShown), c.route) << c.text;
}

} // namespace
