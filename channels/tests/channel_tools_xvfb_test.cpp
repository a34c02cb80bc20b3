// The tester and editor windows drawn by a real X server. Pictures go to FERLIO_SCREENSHOTS when set.

#include "channels/editor_window.h"
#include "channels/test_window.h"
#include "channels/tests/tester_fixture.h"
#include "foundation/lang_strings.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <set>

namespace ferlio {
namespace {

class ChannelToolsXvfb : public ChannelToolsTest {
protected:
    void SetUp() override
    {
        ChannelToolsTest::SetUp();
        ResetLangStringsForTesting();
    }
    void TearDown() override { platform::setExtraMediaOptions({}); }

    // The picture of a window, saved when asked; the number of distinct colours in it.
    int picture(QWidget &window, const std::string &name)
    {
        runUntil([&] { return window.isVisible(); }, 2000);
        runUntil([] { return false; }, 300);
        QImage image = window.grab().toImage();
        const QByteArray folder = qgetenv("FERLIO_SCREENSHOTS");
        if (!folder.isEmpty())
            image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        return int(colours.size());
    }

    TestStreams streams;
};

TEST_F(ChannelToolsXvfb, TheTesterShowsItsProgressAndResults)
{
    writeTable(false, {{100001, "Good", "", "", "0", "0", streams.url("/good.mp3")},
                       {100002, "Dead", "", "", "0", "0", streams.url("/dead.mp3")},
                       {100003, "Slow", "", "", "0", "0", streams.url("/slow.mp3")}});
    write("treesys.dat", "");
    write("treeuser.dat", "7/-1/-101/Mine=tree_user1.dat\r\n");
    write("tree_user1.dat", "7/-1/-101/Mine\r\n\t1/-1/-1/Morning shows\r\n\t\t0/-1/100001/Good\r\n"
                            "\t\t0/-1/100002/Dead\r\n\t\t0/-1/100003/Slow\r\n");
    tree.LoadTree(-1, -1);
    tree.LoadAllGroups();
    TfrmTest tester(tree);
    tester.ShowFor(tree.FindGroupByKey(-101));
    tester.btnStartClick();
    ASSERT_TRUE(runUntil([&] { return streams.slowAsked > 0; }));
    EXPECT_EQ(tester.InfoLbl->text(), "Testing");
    EXPECT_EQ(tester.mmoOutput->toPlainText().count('\n'), 1);
    EXPECT_GT(picture(tester, "tester"), 20);
    tester.btnPauseClick();
    EXPECT_GT(picture(tester, "tester-paused"), 20);
    tester.btnStopClick();
    streams.release = true;
}

TEST_F(ChannelToolsXvfb, TheEditorShowsARecord)
{
    writeTable(false, {{100001, "Radio Nova", "Jazz", "France", "2", "3",
                        "http://nova/live.mp3||http://nova/backup.mp3"}});
    TfrmEditor editor({});
    editor.ShowUserRecord(100001);
    editor.show();
    EXPECT_EQ(editor.cbbStreamUrl->count(), 2);
    EXPECT_GT(picture(editor, "editor"), 20);
    editor.btnMoreClick();
    EXPECT_GT(picture(editor, "editor-more"), 20);
}

} // namespace
} // namespace ferlio
