#include "channels/music_list_box.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

class MusicHost : public FakePlaylistHost {
public:
    void PlayMusic(const std::string &entry) override { calls.push_back("play:" + entry); }
    void ShowFileInfo(const std::string &entry) override { calls.push_back("info:" + entry); }
    void UpdateFileInfo(const std::string &entry) override { calls.push_back("update:" + entry); }
};

class MusicListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(root + "/app"));
        std::ofstream(MusicListFileName()) << "/m/one.mp3\r\n/m/two.mp3\r\nhttp://h/live\r\n";
        box.findSettings = [this](FindSettings &settings) { return host.findSettings(settings); };
        box.resize(200, 200);
        box.show();
        box.LoadMusicList(1);
    }
    QStringList texts() const
    {
        QStringList t;
        for (int i = 0; i < box.count(); ++i)
            t << box.item(i)->text();
        return t;
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&box, Qt::Key(k), m); }

    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    MusicHost host;
    TMusicListBox box {host};
};

TEST_F(MusicListBoxTest, ShowsNumberedNamesAndThePlayingEntry)
{
    EXPECT_EQ(texts(), (QStringList {"1. one", "2. two", "3. http://h/live"}));
    EXPECT_EQ(box.currentRow(), 1);
    box.SetPlayingColor(Qt::green);
    EXPECT_EQ(box.item(1)->foreground().color(), QColor(Qt::green));
    EXPECT_NE(box.item(0)->foreground().color(), QColor(Qt::green));
}

TEST_F(MusicListBoxTest, EnterPlaysTheFocusedEntry)
{
    box.setFocus();
    box.setCurrentRow(2);
    key(Qt::Key_Return);
    EXPECT_EQ(host.playNotices, 1);
    EXPECT_EQ(host.calls, std::vector<std::string> {"play:http://h/live"});
    EXPECT_EQ(box.Model().GetMusicIndex(), 2);
}

TEST_F(MusicListBoxTest, NextWrapsAndMovesTheFocus)
{
    box.StepMusic(1);
    box.StepMusic(1);
    EXPECT_EQ(box.Model().GetMusicIndex(), 0);
    EXPECT_EQ(box.currentRow(), 0);
}

TEST_F(MusicListBoxTest, DeleteKeyRemovesTheSelectionAndSelectsTheNext)
{
    box.setCurrentRow(0);
    box.item(1)->setSelected(true);
    key(Qt::Key_Delete);
    EXPECT_EQ(texts(), QStringList {"1. http://h/live"});
    EXPECT_EQ(box.currentRow(), 0);
    EXPECT_TRUE(box.Model().modified());
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(box.count(), 0);
    key(Qt::Key_Delete); // empty: nothing
    EXPECT_EQ(box.count(), 0);
}

TEST_F(MusicListBoxTest, FindNextHighlightsOrSaysCannotFind)
{
    host.find = {"two", 1, false, 0};
    box.setCurrentRow(0);
    key(Qt::Key_F3);
    EXPECT_EQ(box.currentRow(), 1);
    EXPECT_EQ(box.Model().findHit(), 1);
    key(Qt::Key_F3);
    EXPECT_EQ(host.messages, std::vector<std::string> {"Cannot Find \"two\""});
    EXPECT_EQ(box.currentRow(), 2);
    EXPECT_EQ(box.Model().findHit(), -1);
}

TEST_F(MusicListBoxTest, FileInfoFollowsTheSelection)
{
    box.setFocus();
    box.setCurrentRow(0);
    key(Qt::Key_I, Qt::AltModifier);
    key(Qt::Key_Down);
    EXPECT_EQ(host.calls, (std::vector<std::string> {"info:/m/one.mp3", "update:/m/two.mp3"}));
}

TEST_F(MusicListBoxTest, DroppedFilesAndLocationsGoInAtTheRow)
{
    const std::string song = root + "/new.mp3";
    std::ofstream(song) << "x";
    box.DropNames({song, root + "/skip.txt"}, "", 0);
    box.DropNames({}, "http://h/other", -1);
    EXPECT_EQ(texts(), (QStringList {"1. new", "2. one", "3. two", "4. http://h/live", "5. http://h/other"}));
}

TEST_F(MusicListBoxTest, ADropNotStartedInTheListMovesNothing)
{
    box.clearSelection();
    box.item(0)->setSelected(true);
    const QPoint at = box.visualItemRect(box.item(2)).center();
    QMimeData mime;
    QDropEvent outside(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &outside);
    EXPECT_EQ(texts(), (QStringList {"1. one", "2. two", "3. http://h/live"})); // not from the list
    EXPECT_FALSE(box.Model().modified());
}

} // namespace

namespace {

TEST_F(MusicListBoxTest, OpenReplacesAddAppendsAndCancelChangesNothing)
{
    const std::string a = root + "/a.mp3", b = root + "/sub/b.wma";
    QDir().mkpath(QString::fromStdString(root + "/sub"));
    std::ofstream(a) << "x";
    std::ofstream(b) << "x";
    std::vector<std::string> answer;
    QString filter;
    box.chooseFiles = [&](const QString &f) {
        filter = f;
        return answer;
    };
    EXPECT_FALSE(box.OpenMusicFiles());
    EXPECT_EQ(box.count(), 3);
    EXPECT_TRUE(filter.startsWith("MP3 Audio Files (*.mp3;"));

    answer = {a};
    EXPECT_TRUE(box.OpenMusicFiles());
    EXPECT_EQ(texts(), QStringList {"1. a"});
    EXPECT_EQ(box.Model().GetMusicIndex(), 0);

    key(Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(texts(), (QStringList {"1. a", "2. a"}));

    std::string startedAt = "none";
    box.chooseFolder = [&](const QString &title, const std::string &start) {
        EXPECT_EQ(title, "Select Play Directory:");
        startedAt = start;
        return root + "/sub";
    };
    key(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(startedAt, "");
    key(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(startedAt, root + "/sub");
    EXPECT_EQ(texts(), (QStringList {"1. a", "2. a", "3. b", "4. b"}));
}

} // namespace

namespace {

TEST_F(MusicListBoxTest, NextBelowThePageScrollsByHalfAPage)
{
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "/m/s" + std::to_string(i) + ".mp3\r\n";
    std::ofstream(MusicListFileName()) << lines;
    box.LoadMusicList(0);
    const int rowHeight = box.sizeHintForRow(0);
    box.resize(200, rowHeight * 10 + 2 * box.frameWidth());
    QApplication::processEvents();
    const int page = box.viewport()->height() / rowHeight;
    ASSERT_GE(page, 4);
    box.verticalScrollBar()->setValue(0);
    for (int i = 0; i < page - 1; ++i)
        box.StepMusic(1);
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
    box.StepMusic(1);
    EXPECT_EQ(box.verticalScrollBar()->value(), page / 2);
    box.StepMusic(2); // row visible: no scroll
    EXPECT_EQ(box.verticalScrollBar()->value(), page / 2);
    box.Model().SetMusicIndex(0);
    box.StepMusic(2); // wraps to the last row, far below: still only half a page
    EXPECT_EQ(box.Model().GetMusicIndex(), 39);
    EXPECT_EQ(box.verticalScrollBar()->value(), 2 * (page / 2));
}

} // namespace
