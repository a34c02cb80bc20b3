// The painted caption as a real X server shows it: run under xvfb-run (screen 1024x768x24, no window
// manager). CRASHTRAP_DIALOG_SHOTS=<folder> keeps the pictures.

#include "crashreport/core/message_table.h"
#include "crashreport/dialogs/detailed_dialog.h"
#include "crashreport/dialogs/exception_dialogs.h"
#include "crashreport/dialogs/painted_caption.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// What the X server shows of the widget's window.
QImage onScreen(QWidget &window)
{
    // Window 0 stands for the whole screen, so the grab shows what is really visible there,
    // including anything lying over the window. Without a window manager there is no frame, and
    // x() and y() are the corner of the painted area itself. RGB32 drops the alpha channel, so
    // colours compare exactly.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage &image, const char *name)
{
    if (const char *folder = std::getenv("CRASHTRAP_DIALOG_SHOTS"))
        image.save(QString(folder) + "/" + name + ".png");
}

// QRect::bottom() and right() are the last row and column inside the area, hence <= in both loops.
int pixelsOf(const QImage &image, const QRect &area, QColor colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

// What the server shows of the window once its caption's first band has `colour` (painting reaches
// the server a little after it is asked for).
QImage untilFirstBand(QWidget &window, const QColor &colour)
{
    QImage shown;
    // Each try takes a new grab, and the last one stays in shown, so the failure text can name the
    // colour found and the caller gets a picture even after a timeout. Point (2, 1) lies inside
    // the frame and in the first band.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = onScreen(window);
            return shown.pixelColor(2, 1) == colour;
        },
        10000))
        << shown.pixelColor(2, 1).name().toStdString();
    return shown;
}

// The text's shadow, darker than any band (antialiased, so not one exact colour).
int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limit of 60 keeps the active frame, colour 64, and the bands out of the count.
            count += c.red() < 60 && c.green() < 60 && c.blue() < 60;
        }
    return count;
}

class DialogLookXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Another platform plugin, such as offscreen, would not draw through the X server, and the
        // grabs would prove nothing.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        record.DialogOptions = 0x18F | 0x40;
        record.LogOptions = 0x32;
        // ctx points to the fixture's record, so a test can still change record.DialogOptions
        // after SetUp and before it builds a dialog.
        ctx.Options = &record;
        ctx.Text = [](int n) { return std::string(DefaultMessageText(n)); };
        ctx.ExceptionMessage = "Access violation at address 00005555555A1B2C. Write of address 0.";
        ctx.IniFile = dir.filePath("CrashTrap.ini").toStdString();
        ctx.WorkArea = QRect(0, 0, 1024, 768);
    }
    // Shown, active and painted.
    void showActive(QWidget &dialog)
    {
        dialog.show();
        // The order matters: X gives the input focus only to a window that is already viewable, so
        // exposure is awaited before activation is asked for.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 10000));
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    TCrashOptionsRecord record;
    TDialogContext ctx;
    TDialogState state;
};

TEST_F(DialogLookXvfbTest, TheCaptionIsPaintedDarkeningBandsWithItsTextAndFollowsTheActivation)
{
    TDetailedDialog dialog(state, ctx);
    showActive(dialog);
    const auto *caption = PaintedCaptionOf(dialog);
    ASSERT_NE(caption, nullptr);
    const QRect bar = caption->geometry();
    // With the caption in the window's corner, caption coordinates are also picture coordinates,
    // which all the sampling below relies on.
    ASSERT_EQ(bar.topLeft(), QPoint(0, 0));
    ASSERT_GE(bar.height(), 12);
    QImage shown = untilFirstBand(dialog, CaptionBandColour(true, 0));
    keep(shown, "crashrest-detailed-own-look");
    // Half the height is well away from the corners, so column 0 shows the left frame line alone.
    EXPECT_EQ(shown.pixelColor(0, bar.height() / 2), QColor(64, 64, 64)) << "the frame";
    // Bands are two rows high below the one-row frame: row 1 is in band 0, row 3 in band 1, row 5
    // in band 2.
    EXPECT_EQ(shown.pixelColor(2, 3), CaptionBandColour(true, 1));
    EXPECT_EQ(shown.pixelColor(2, 5), CaptionBandColour(true, 2));
    // Leaves out the frame and the close box on the right. A caption 300 wide and 20 high gives x
    // from 4, width 272 and height 18, so 24 columns stay free at the right end.
    const QRect text(4, 1, caption->width() - caption->height() - 8, bar.height() - 2);
    // Smoothed letter edges mix with the band, so only the cores of the strokes are exactly white;
    // a minimum count is asked for, not a shape.
    EXPECT_GT(pixelsOf(shown, text, Qt::white), 20) << "the caption text";
    EXPECT_GT(darkPixels(shown, text), 5) << "its shadow";
    EXPECT_EQ(shown.pixelColor(bar.width() / 2, bar.height() + 4), QColor(212, 208, 200)) << "the background";

    // Another window takes the activation: the caption turns grey.
    QWidget other;
    // A small window near the lower right corner of the 1024x768 screen, so that it takes the
    // activation without covering the caption.
    other.setGeometry(900, 700, 60, 40);
    showActive(other);
    shown = untilFirstBand(dialog, CaptionBandColour(false, 0));
    keep(shown, "crashrest-detailed-own-look-inactive");
    EXPECT_EQ(shown.pixelColor(0, bar.height() / 2), QColor(48, 48, 48));
    // No pure white may remain: the inactive text is drawn in 224, and a leftover would mean that
    // only part of the caption was repainted.
    EXPECT_EQ(pixelsOf(shown, text, Qt::white), 0);
    EXPECT_GT(pixelsOf(shown, text, QColor(224, 224, 224)), 20);
    other.hide();

    // Dragging the caption with the pointer of the X server moves the window.
    showActive(dialog);
    const QPoint before = dialog.pos();
    // The drag starts 40 columns and 5 rows into the caption and goes 30 right and 20 down; the
    // window has to move by the same amount.
    const QPoint from = before + QPoint(40, 5), to = from + QPoint(30, 20);
    const auto xdotool = [](const QStringList &arguments) {
        EXPECT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
    };
    xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    // Qt must have seen the press before the pointer moves on, otherwise the movement could arrive
    // without a drag having begun.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::mouseButtons() == Qt::LeftButton; }, 10000));
    xdotool({"mousemove", "--sync", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.pos() == before + QPoint(30, 20); }, 10000))
        << dialog.pos().x() << "," << dialog.pos().y();
}

TEST_F(DialogLookXvfbTest, WithoutTheOptionNoCaptionIsPaintedAndTheCloseBoxClosesWithIt)
{
    {
        record.DialogOptions = 0x18F;
        TDetailedDialog plain(state, ctx);
        showActive(plain);
        QImage shown;
        // No known band colour exists to wait for here, so the wait ends once the middle of the
        // window is no longer black.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shown = onScreen(plain);
                return shown.pixelColor(plain.width() / 2, plain.height() / 2) != QColor(0, 0, 0);
            },
            10000));
        keep(shown, "crashrest-detailed-desktop-look");
        EXPECT_EQ(PaintedCaptionOf(plain), nullptr);
        EXPECT_NE(shown.pixelColor(2, 1), CaptionBandColour(true, 0));
    }
    record.DialogOptions = 0x18F | 0x40;
    TRequestDialog request(ctx);
    showActive(request);
    const QImage shown = untilFirstBand(request, CaptionBandColour(true, 0));
    keep(shown, "crashrest-request-own-look");
    const auto *caption = PaintedCaptionOf(request);
    ASSERT_NE(caption, nullptr);
    // The click goes to the native window, so Qt itself looks up the widget under the point, as it
    // does for a real click.
    QTest::mouseClick(request.windowHandle(), Qt::LeftButton, {}, caption->CloseBox().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !request.isVisible(); }, 10000));
}

} // namespace
} // namespace crashtrap
