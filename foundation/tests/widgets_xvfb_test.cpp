// Window shapes and drag and drop need a real X server: these run under xvfb-run.

#include "foundation/controls/drop_url_files_target.h"
#include "foundation/skin_region.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

class FaceWindow : public QWidget {
public:
    explicit FaceWindow(const QImage &face) : face_(face)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setFixedSize(face.size());
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, face_); }

private:
    QImage face_;
};

TEST(SkinRegionXvfb, MaskColourCutsTheWindowShape)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    // A red face with white (the mask) in a 20 x 20 corner square.
    QImage face(120, 80, QImage::Format_RGB32);
    face.fill(Qt::red);
    QPainter(&face).fillRect(0, 0, 20, 20, Qt::white);
    FaceWindow window(face);
    window.move(100, 100);
    ApplyWindowRegion(&window, CropFormRegion(face.size(), face, Qt::white, {}, 0));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto screenPixel = [&](QPoint local) {
        const QPoint global = window.mapToGlobal(local);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, global.x(), global.y(), 1, 1)
            .toImage()
            .pixel(0, 0);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenPixel({60, 40}) == qRgb(255, 0, 0); }));
    EXPECT_NE(screenPixel({5, 5}), qRgb(255, 255, 255));
    EXPECT_NE(screenPixel({5, 5}), qRgb(255, 0, 0));

    ResetWindowRegion(&window);
    window.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenPixel({5, 5}) == qRgb(255, 255, 255); }));
}

TEST(DropTargetXvfb, RealDragDeliversTheLocation)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    QWidget source, target;
    source.setGeometry(50, 50, 100, 100);
    target.setGeometry(300, 50, 150, 150);
    source.show();
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));

    TDropURLFilesTarget drop;
    drop.Register(&target);
    QString url, title;
    int drops = 0;
    drop.OnDrop = [&](TDropTarget *, DropKeyState, QPoint, unsigned) {
        ++drops;
        url = drop.URL;
        title = drop.Title;
    };

    auto *data = new QMimeData;
    const QString moz = "http://radio.example/stream\nExample Radio";
    data->setData("text/x-moz-url", QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
    data->setUrls({QUrl("http://radio.example/stream")});
    QDrag drag(&source);
    drag.setMimeData(data);
    // Move the pointer over the target in steps, then let go, while the drag's own loop runs.
    QWindow *targetWindow = target.windowHandle();
    for (int step = 0; step <= 6; ++step) {
        QTimer::singleShot(150 + step * 60, &target,
                           [=] { QTest::mouseMove(targetWindow, QPoint(20 + step * 15, 75)); });
    }
    QTimer::singleShot(700, &target,
                       [=] { QTest::mouseRelease(targetWindow, Qt::LeftButton, {}, QPoint(110, 75)); });
    // A safety net: a drag that never ends would hang the run.
    QTimer::singleShot(5000, &target, [=] { QTest::keyClick(targetWindow, Qt::Key_Escape); });
    const Qt::DropAction action = drag.exec(Qt::CopyAction | Qt::LinkAction);
    EXPECT_EQ(action, Qt::LinkAction);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(url, "http://radio.example/stream");
    EXPECT_EQ(title, "Example Radio");
}

} // namespace
} // namespace ferlio
