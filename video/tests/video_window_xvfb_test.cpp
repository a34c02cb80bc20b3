// The video window on a real X server: its picture reaches the screen and it answers the mouse.

#include "video/tests/video_fixture.h"

#include <QMenu>
#include <QScreen>
#include <QTest>

namespace ferlio::test {
namespace {

using VideoWindowXvfbTest = TvTest;

TEST_F(VideoWindowXvfbTest, TvPictureReachesTheScreen)
{
    video_->move(60, 40);
    playTv(longVideo());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video_.get()));
    const QRect area = video_->frameGeometry();
    const QPoint middle = video_->pnlStretch->geometry().center();
    QPixmap screen;
    EXPECT_TRUE(waitFor([&] {
        screen = video_->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        return screen.toImage().pixelColor(middle) != QColor(Qt::black);
    }));
    // The title bar is silver, the border black.
    QImage image = screen.toImage();
    EXPECT_EQ(image.pixelColor(area.width() / 3, 2), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(image.pixelColor(0, area.height() / 2), QColor(Qt::black));
    const QString folder = qEnvironmentVariable("FERLIO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(screen.save(folder + "/video-window-screen.png"));

    // A real right click on the picture of the active window pops up the menu.
    video_->activateWindow();
    if (QTest::qWaitForWindowActive(video_.get())) {
        QTest::mouseClick(video_->pnlStretch, Qt::RightButton, {}, QPoint(40, 40));
        EXPECT_TRUE(waitFor([&] { return video_->pmMenu->isVisible(); }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(video_->pmMenu));
        if (!folder.isEmpty()) {
            QCoreApplication::processEvents();
            video_->screen()->grabWindow(0).save(folder + "/video-window-menu.png");
        }
        video_->pmMenu->close();
    }
}

} // namespace
} // namespace ferlio::test
