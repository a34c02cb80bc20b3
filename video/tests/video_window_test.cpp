// The window itself: a TV picture, full screen, sizes, moving by the title, sizing zones, the menu.

#include "foundation/controls/scroll_label.h"
#include "platform/media/video_surface.h"
#include "platform/media/wmp_control.h"
#include "playback/engines/wm_player.h"
#include "video/tests/video_fixture.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

namespace ferlio::test {
namespace {

using VideoWindowTest = TvTest;

// The picture is checked on pixels as well as flags: HasVideo() could be true while the window
// still painted nothing.
TEST_F(VideoWindowTest, TvPictureShowsInTheWindow)
{
    playTv(longVideo());
    EXPECT_TRUE(video_->isVisible());
    EXPECT_TRUE(playback_->Engine()->HasVideo());
    // A local file is titled by its media information: its title (here the file's) and length.
    ASSERT_TRUE(waitFor([&] { return video_->windowTitle().startsWith("tv("); }));
    // One title feeds three places: the window caption, its own title label and the host's radio
    // name. They are compared only after the wait above, since the media information arrives some
    // time after playback starts.
    EXPECT_EQ(video_->slblTitle->Caption(), video_->windowTitle());
    EXPECT_EQ(host_.radioName, video_->windowTitle().toStdString());
    // The picture reaches the window: the middle of the video area is not black.
    QImage shot = video_->grab().toImage();
    // geometry() is in the coordinates of the panel's parent, so the point fits the grabbed image
    // as long as pnlStretch sits directly in the window.
    QPoint middle = video_->pnlStretch->geometry().center();
    EXPECT_NE(shot.pixelColor(middle), QColor(Qt::black));
    saveShot("video-window-playing");
    // The client sizes follow 320 x 240 per step plus 2 and 25 pixels around the picture: 2 * 320
    // + 2 = 642 and 2 * 240 + 25 = 505, then 322 and 265 for step 1.
    video_->SetVideoSize(2);
    EXPECT_EQ(video_->size(), QSize(642, 505));
    video_->SetVideoSize(1);
    EXPECT_EQ(video_->size(), QSize(322, 265));
    EXPECT_FALSE(video_->IsFullScreenWanted());
}

TEST_F(VideoWindowTest, NoVideoTagOrOptionKeepsTheWindowHidden)
{
    // Each case leaves just one reason to hide the picture: the tag with the option on, then the
    // option off with no tag.
    struct Case {
        const char *name;
        std::string suffix;
        bool option;
    } cases[] = {{"tag", "?novideo", true}, {"option off", "", false}};
    const std::string path = longVideo();
    ASSERT_FALSE(path.empty());
    server_.on("/tv.avi", HttpTestServer::file(fileBytes(path), "video/x-msvideo"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host_.videoFormVisible = c.option;
        host_.indicators.clear();
        playback_->PlayUrls(url("/tv.avi") + c.suffix, "TV", '2');
        // Playback must be running first, otherwise a hidden window would prove nothing.
        ASSERT_TRUE(playing());
        EXPECT_FALSE(video_->isVisible());
        EXPECT_FALSE(playback_->Engine()->HasVideo());
        // The engine gets the plain address in both cases, so the tag has to be cut off before the
        // URL is handed over.
        EXPECT_EQ(playback_->Engine()->Url, url("/tv.avi"));
    }
}

TEST_F(VideoWindowTest, DoubleClickOnTheTitleEntersFullScreenAndEscLeaves)
{
    playTv(longVideo());
    sendMouse(video_->slblTitle, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 5));
    EXPECT_TRUE(video_->IsFullScreen());
    EXPECT_TRUE(video_->IsFullScreenWanted());
    // Full screen is a separate top-level window, so it is searched for among the application's
    // widgets, and Escape goes to it rather than to video_.
    QWidget *full = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != video_.get() && w->isVisible() && w->isFullScreen())
            full = w;
    ASSERT_NE(full, nullptr);
    QTest::keyClick(full, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !video_->IsFullScreen(); }));
    EXPECT_FALSE(video_->IsFullScreenWanted());
    video_->btnMax->click();
    EXPECT_TRUE(video_->IsFullScreen());
    // Unlike the Escape path, which is waited for, a direct call has to take effect before it
    // returns.
    video_->SetFullScreen(false);
    EXPECT_FALSE(video_->IsFullScreen());
}

TEST_F(VideoWindowTest, MenuOffersFullScreenOrItsExit)
{
    playTv(longVideo());
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        video_->SetFullScreen(full);
        // popup() returns at once, where exec() would block the test until the menu closed.
        video_->pmMenu->popup(QPoint(0, 0));
        EXPECT_EQ(video_->nFullScreen->isVisible(), !full);
        EXPECT_EQ(video_->nCancelFullScreen->isVisible(), full);
        video_->pmMenu->close();
    }
    video_->SetFullScreen(false);
    video_->nStop->trigger();
    // The user-stop flag is set as soon as the action triggers, while the engine reaches psStopped
    // later and has to be waited for.
    EXPECT_TRUE(playback_->IsUserStopped());
    ASSERT_TRUE(waitForPlayState(psStopped));
    EXPECT_EQ(host_.playNotices, 1);
    video_->nPlayPause->trigger();
    // Playing again counts as a second manual command and clears the user-stop flag.
    EXPECT_EQ(host_.playNotices, 2);
    EXPECT_FALSE(playback_->IsUserStopped());
}

TEST_F(VideoWindowTest, TitleMovesTheWindowAndCloseHidesIt)
{
    playTv(longVideo());
    video_->move(100, 100);
    QPoint start = video_->pos();
    sendMouse(video_->slblTitle, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
    // The window follows the distance from the press point: (40, 30) - (10, 10) = (30, 20).
    sendMouse(video_->slblTitle, QEvent::MouseMove, Qt::LeftButton, QPoint(40, 30));
    sendMouse(video_->slblTitle, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(40, 30));
    EXPECT_EQ(video_->pos(), start + QPoint(30, 20));
    // After the release, a move with no button held must leave the window where it is.
    sendMouse(video_->slblTitle, QEvent::MouseMove, Qt::NoButton, QPoint(80, 30));
    EXPECT_EQ(video_->pos(), start + QPoint(30, 20));
    video_->btnClose->click();
    EXPECT_FALSE(video_->isVisible());
    EXPECT_EQ(playback_->CurrentPlayState(), psPlaying); // closing only hides
}

TEST_F(VideoWindowTest, ActiveWindowShowsSizingCursorsAndItsMenuOnARightClick)
{
    playTv(longVideo());
    video_->activateWindow();
    QApplication::setActiveWindow(video_.get());
    ASSERT_TRUE(video_->isActiveWindow());
    const QSize size = video_->size();
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {QPoint(size.width() - 3, size.height() - 3), Qt::SizeFDiagCursor},
        {QPoint(3, size.height() - 3), Qt::SizeBDiagCursor},
        {QPoint(size.width() - 3, size.height() / 2), Qt::SizeHorCursor},
        {QPoint(size.width() / 2, size.height() - 3), Qt::SizeVerCursor},
        {QPoint(size.width() / 2, size.height() / 2), Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        // The points are given in window coordinates, but the panel receives the event, so they
        // are converted. mapFrom() needs the window to be an ancestor of the panel.
        sendMouse(video_->pnlStretch, QEvent::MouseMove, Qt::NoButton,
                  video_->pnlStretch->mapFrom(video_.get(), c.at));
        // The cursor is read from the window, although the event went to the panel.
        EXPECT_EQ(video_->cursor().shape(), c.shape);
    }
    sendMouse(video_->pnlStretch, QEvent::MouseButtonPress, Qt::RightButton, QPoint(50, 50));
    EXPECT_TRUE(video_->pmMenu->isVisible());
    video_->pmMenu->close();
}

TEST(VideoWindowHitTest, BorderZones)
{
    const int w = 300, h = 200;
    // Corners reach further than plain edges. In a 300 x 200 window, (10, 190) lies 10 pixels from
    // both sides and is a corner, yet (12, 190) is nothing, as 10 pixels is too far for the bottom
    // edge alone. At 7 pixels, as in (293, 100) or (150, 193), an edge does count.
    struct Case {
        int x, y;
        Qt::Edges edges;
    } cases[] = {
        {295, 195, Qt::RightEdge | Qt::BottomEdge},
        {5, 195, Qt::LeftEdge | Qt::BottomEdge},
        {295, 5, Qt::RightEdge | Qt::TopEdge},
        {5, 5, Qt::LeftEdge | Qt::TopEdge},
        {289, 100, {}},
        {293, 100, Qt::RightEdge},
        {150, 193, Qt::BottomEdge},
        {150, 7, Qt::TopEdge},
        {7, 100, Qt::LeftEdge},
        {150, 100, {}},
        {10, 190, Qt::LeftEdge | Qt::BottomEdge},
        {12, 190, {}},
        {12, 195, Qt::BottomEdge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(TfrmFerlioVideo::HitTest(c.x, c.y, w, h), c.edges);
    }
}

} // namespace
} // namespace ferlio::test
