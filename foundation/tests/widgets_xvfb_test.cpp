// Window shapes and drag and drop need a real X server: these run under xvfb-run.

#include "foundation/app_paths.h"
#include "foundation/controls/digits_panel.h"
#include "foundation/controls/drop_url_files_target.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/main_face_skin.h"
#include "foundation/skin.h"
#include "foundation/skin_region.h"

#include <QDrag>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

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

// The default skin's main face, shaped, with its labels and digit panels, and the playlist face
// below it. FERLIO_SKIN_SHOT names a PNG file to keep the screenshot in (run also with
// QT_SCALE_FACTOR=2 to see it at 200 %).
TEST(DefaultSkinXvfb, MainFaceIsShapedAndShowsItsTexts)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    SetAppPathForTesting(std::string(FERLIO_BINARY_DIR) + "/app/");
    FreeSkinBitmaps();
    ASSERT_TRUE(LoadSkin(GetDefaultSkinPath()));
    const SkinData &skin = SharedSkin()->current();

    FaceWindow main(skin.mainFace);
    TScrollLabel name(&main), state(&main), speed(&main);
    TDigitsPanel elapsed(&main), clock(&main);
    std::array<QLabel *, 10> numbers {};
    MainFaceControls controls;
    controls.nameLabel = &name;
    controls.stateLabel = &state;
    controls.speedLabel = &speed;
    controls.elapsedPanel = &elapsed;
    controls.clockPanel = &clock;
    for (int i = 0; i < 10; ++i) {
        numbers[i] = new QLabel(QString::number(i + 1), &main);
        numbers[i]->setAlignment(Qt::AlignCenter);
        numbers[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        controls.numLabels[i] = numbers[i];
    }
    ApplyMainFaceSkin(skin, controls);
    name.SetCaption("Ferlio Jazz Radio");
    name.SetActive(true);
    state.SetCaption("Playing");
    speed.SetCaption("128 kbit/s");
    elapsed.SetValue("01:23:45");
    clock.SetValue("19:05");
    ApplyWindowRegion(&main, MainFormRegion(skin));
    main.move(40, 40);
    FaceWindow playList(skin.playListFace);
    playList.move(40, 40 + skin.mainFace.height());
    const QImage listCanvas = skin.playListFace;
    ApplyWindowRegion(&playList, CropPlayListFormRegion(listCanvas, skin));
    main.show();
    playList.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&playList));

    const QRect area(20, 20, skin.mainFace.width() + 40,
                     skin.mainFace.height() + skin.playListFace.height() + 40);
    QImage shot;
    const auto at = [&](QPoint faceLocal) {
        const double scale = double(shot.width()) / area.width();
        return shot.pixel(int((faceLocal.x() + 20) * scale), int((faceLocal.y() + 20) * scale));
    };
    // Exposed is not yet painted: look again until the face's body is on screen.
    QTest::qWaitFor([&] {
        shot = QGuiApplication::primaryScreen()
                   ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32);
        return at({160, 120}) == skin.mainFace.pixel(160, 120);
    });
    if (const QByteArray path = qgetenv("FERLIO_SKIN_SHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));
    // The rounded corner is cut away (the white mask is not on screen), the body is shown.
    EXPECT_NE(at({0, 0}), skin.mainFace.pixel(0, 0));
    EXPECT_EQ(at({160, 120}), skin.mainFace.pixel(160, 120));
    // The channel name is drawn in its colour somewhere on its label.
    const QRect nameRect = skin.description.NameLabel.BoundsRect.toQRect();
    bool nameDrawn = false;
    for (int y = nameRect.top(); y <= nameRect.bottom() && !nameDrawn; ++y) {
        for (int x = nameRect.left(); x <= nameRect.right() && !nameDrawn; ++x)
            nameDrawn = QColor(at({x, y})).blue() > 200 && QColor(at({x, y})).red() < 80;
    }
    EXPECT_TRUE(nameDrawn);
    FreeSkinBitmaps();
}

// The drag source of DropFromAnotherProcessCrossesTheXServer, run as a second process of this
// program so that the drop travels as XDND messages and a selection transfer. FERLIO_DROP_SOURCE
// is "<files|location>;<x>;<y>", the point of the drop in screen coordinates.
TEST(DropSourceXvfb, Helper)
{
    const QStringList spec = QString::fromLocal8Bit(qgetenv("FERLIO_DROP_SOURCE")).split(';');
    if (spec.size() != 3)
        GTEST_SKIP() << "started only by the cross-process drop test";
    QWidget source;
    source.setGeometry(20, 400, 80, 80);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    auto *data = new QMimeData;
    if (spec[0] == "files") {
        QList<QUrl> urls;
        for (int i = 0; i < 5000; ++i)
            urls << QUrl::fromLocalFile(QString("/music/track %1.mp3").arg(i));
        data->setUrls(urls);
    } else {
        // A Qt source serves "text/x-moz-url" from its URL list, without a title.
        data->setUrls({QUrl("http://radio.example/other")});
        data->setText("http://radio.example/other");
    }
    // Qt keeps the drag until the target has fetched the data, then deletes it.
    auto *drag = new QDrag(&source);
    drag->setMimeData(data);
    QWindow *window = source.windowHandle();
    const QPoint start(40, 40);
    const QPoint end = QPoint(spec[1].toInt(), spec[2].toInt()) - source.mapToGlobal(QPoint(0, 0));
    for (int step = 0; step <= 8; ++step) {
        QTimer::singleShot(300 + step * 80, &source,
                           [=] { QTest::mouseMove(window, start + (end - start) * step / 8); });
    }
    QTimer::singleShot(1200, &source, [=] { QTest::mouseRelease(window, Qt::LeftButton, {}, end); });
    QTimer::singleShot(15000, &source, [=] { QTest::keyClick(window, Qt::Key_Escape); });
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction);
    EXPECT_EQ(action, Qt::LinkAction);
    // The target asks for the data after the drop: keep answering until it closes our input.
    const auto inputClosed = [] {
        pollfd input {STDIN_FILENO, POLLIN, 0};
        char byte;
        return poll(&input, 1, 0) == 1 && read(STDIN_FILENO, &byte, 1) <= 0;
    };
    EXPECT_TRUE(QTest::qWaitFor(inputClosed, 60000));
}

TEST(DropTargetXvfb, DropFromAnotherProcessCrossesTheXServer)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    QWidget target;
    target.setGeometry(400, 380, 200, 150);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    TDropURLFilesTarget drop;
    drop.Register(&target);
    int drops = 0;
    unsigned effect = 0;
    QString url, title;
    QStringList files;
    drop.OnDrop = [&](TDropTarget *, DropKeyState, QPoint, unsigned e) {
        ++drops;
        effect = e;
        url = drop.URL;
        title = drop.Title;
        files = drop.Files;
    };
    const QPoint at = target.mapToGlobal(QPoint(100, 75));
    for (const QString kind : {"location", "files"}) {
        QProcess source;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FERLIO_DROP_SOURCE",
                   kind + ";" + QString::number(at.x()) + ";" + QString::number(at.y()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        source.setProcessEnvironment(env);
        source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int before = drops;
        source.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DropSourceXvfb.Helper"});
        ASSERT_TRUE(source.waitForStarted(10000)) << kind.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return drops > before; }, 60000)) << kind.toStdString();
        source.closeWriteChannel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return source.state() == QProcess::NotRunning; }, 60000));
        const QByteArray output = source.readAllStandardOutput();
        EXPECT_EQ(source.exitCode(), 0) << output.toStdString();
        EXPECT_EQ(effect, unsigned(dtLink)) << kind.toStdString();
        if (kind == "files") {
            ASSERT_EQ(files.size(), 5000);
            EXPECT_EQ(files[4999], "/music/track 4999.mp3");
            EXPECT_TRUE(url.isEmpty());
        } else {
            EXPECT_EQ(url, "http://radio.example/other");
            EXPECT_EQ(title, url);
            EXPECT_TRUE(files.isEmpty());
        }
    }
}

} // namespace
} // namespace ferlio
