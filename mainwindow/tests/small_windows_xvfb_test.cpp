// The small windows on a real X server: the bulletin's slide with its real timers, and a picture of
// every window (written to $FERLIO_SCREENSHOT_DIR when it is set).

#include "foundation/app_paths.h"
#include "mainwindow/about_dialog.h"
#include "mainwindow/adjust_time.h"
#include "mainwindow/bulletin_window.h"
#include "mainwindow/close_dialog.h"

#include "mainwindow/tests/test_files.h"
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

// Grabs the window and keeps the picture when asked to; false for an empty picture.
bool snapshot(QWidget &window, const std::string &name)
{
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QPixmap picture = window.grab();
    if (const char *dir = std::getenv("FERLIO_SCREENSHOT_DIR"))
        picture.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    return !picture.isNull() && picture.width() > 10 && picture.height() > 10;
}

TEST(SmallWindowsXvfb, BulletinSlidesInAtTheBottomRightAndOutWithItsTimers)
{
    QTemporaryDir dir;
    const std::string page = dir.path().toStdString() + "/bulletin.html";
    ferlio::testing::putFile(page, "<html><head><title>Ferlio news</title></head><body>"
                                   "<h3>Ferlio 2.1</h3><p>New channels for the winter.</p></body></html>");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    bool destroyed = false;
    TfrmBulletin *window = ShowBulletinWindow(1, page, "240,120,1", [&] { destroyed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 20000));
    EXPECT_EQ(window->geometry().bottom(), area.bottom());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Phase() == TfrmBulletin::TFadePhase::Shown; }, 20000));
    EXPECT_EQ(window->geometry().right(), area.right());
    EXPECT_FALSE(window->isActiveWindow());
    EXPECT_TRUE(snapshot(*window, "bulletin"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return destroyed; }, 20000));
    EXPECT_TRUE(frmBulletin.isNull());
}

TEST(SmallWindowsXvfb, PicturesOfTheCloseAboutAndTimeWindows)
{
    QTemporaryDir root;
    SetAppPathForTesting(root.path().toStdString() + "/");
    QApplication::setApplicationName("Ferlio");
    TfrmClose close(true);
    close.show();
    EXPECT_TRUE(snapshot(close, "close_dialog"));
    TfrmAbout about("https://ferlio.test/");
    about.show();
    EXPECT_TRUE(snapshot(about, "about_box"));
    TfrmAdjustTime adjust;
    adjust.show();
    EXPECT_TRUE(snapshot(adjust, "adjust_time"));
}

} // namespace
