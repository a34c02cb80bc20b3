#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

TEST(ScrollOffset, EachModeStartsOverPastItsLimit)
{
    const QSize control(100, 20), text(200, 12);
    const struct {
        TScrollMode mode;
        int offset, step, repeat, expected;
    } cases[] = {
        {TScrollMode::smRightToLeft, 297, 3, 0, 300},  {TScrollMode::smRightToLeft, 300, 3, 0, 0},
        {TScrollMode::smRightToLeft, 300, 3, 10, 303}, {TScrollMode::smLeftToRight, 98, 3, 0, 101 - 301},
        {TScrollMode::smLeftToRight, 97, 3, 0, 100},   {TScrollMode::smTopToBottom, 18, 3, 0, -12},
        {TScrollMode::smTopToBottom, 17, 3, 0, 20},    {TScrollMode::smBottomToTop, 30, 3, 0, 0},
        {TScrollMode::smBottomToTop, 29, 3, 0, 32},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NextScrollOffset(c.mode, c.offset, c.step, control, text, c.repeat), c.expected)
            << int(c.mode) << " from " << c.offset;
}

TEST(ScrollLabel, RightToLeftTextRestartsAfterPassingItsRun)
{
    TScrollLabel label;
    label.resize(100, 20);
    label.SetCaption(QString(80, 'W'));
    label.SetScroll(true);
    const int textWidth = label.fontMetrics().horizontalAdvance(label.Caption());
    int ticks = 0, last = 0;
    while (ticks < 10000) {
        last = label.offset();
        label.scrollTick();
        ++ticks;
        if (label.offset() == 0)
            break;
    }
    EXPECT_GT(last, textWidth + 100 - 3);
    EXPECT_LE(last, textWidth + 100);
    label.SetCaption("new");
    EXPECT_EQ(label.offset(), 0);
}

TEST(ScrollLabel, AutoScrollMovesOnlyTextsThatDoNotFit)
{
    TScrollLabel label;
    label.resize(200, 20);
    label.SetScrollAuto(true);
    label.SetActive(true);
    label.SetCaption("fits");
    label.scrollTick();
    EXPECT_FALSE(label.scrolling());
    EXPECT_EQ(label.offset(), 0);
    label.SetCaption(QString(200, 'W'));
    label.scrollTick();
    EXPECT_TRUE(label.scrolling());
    EXPECT_EQ(label.offset(), 3);
    label.SetActive(false);
    EXPECT_FALSE(label.Active());
}

TEST(ScrollLabel, ShadowIsDrawnOffsetBehindTheText)
{
    TScrollLabel label;
    label.resize(60, 30);
    label.SetColor(Qt::black);
    label.SetFontColor(Qt::red);
    label.SetShadowColor(Qt::green);
    label.SetShadowOffset(3);
    label.SetCaption("|");
    QFont font = label.font();
    font.setPixelSize(20);
    label.setFont(font);
    const auto columnsOf = [&](TDrawType type, QRgb colour) {
        label.SetDrawType(type);
        const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) == colour) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    };
    const auto red = columnsOf(TDrawType::dtShadow, qRgb(255, 0, 0));
    const auto green = columnsOf(TDrawType::dtShadow, qRgb(0, 255, 0));
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(green.empty());
    EXPECT_EQ(green.back() - red.back(), 3);
    const auto raised = columnsOf(TDrawType::dtRaised, qRgb(0, 255, 0));
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(red.front() - raised.front(), 3);
    EXPECT_TRUE(columnsOf(TDrawType::dtNone, qRgb(0, 255, 0)).empty());
}

// A strip of 12 cells 3 x 5, cell i filled with grey level 10 * (i + 1), cell 11 black.
QImage digitStrip()
{
    QImage strip(36, 5, QImage::Format_RGB32);
    for (int i = 0; i < 12; ++i) {
        const int level = i == 11 ? 0 : 10 * (i + 1);
        QPainter(&strip).fillRect(i * 3, 0, 3, 5, QColor(level, level, level));
    }
    return strip;
}

TEST(DigitsPanel, ValueIsPaddedAndComposedCellByCell)
{
    TDigitsPanel panel;
    EXPECT_EQ(panel.size(), QSize(100, 20));
    panel.SetDigits(digitStrip());
    panel.SetColor(QColor(1, 2, 3));
    panel.SetValue("12:3");
    EXPECT_EQ(panel.Value(), "12:3    ");
    const QImage work = panel.composeValue();
    ASSERT_EQ(work.size(), QSize(2 + 5 * 8, 5 + 4));
    const auto cellLevel = [&](int i) { return qRed(work.pixel(2 + i * 5 + 1, 4)); };
    EXPECT_EQ(cellLevel(0), 20);
    EXPECT_EQ(cellLevel(1), 30);
    EXPECT_EQ(cellLevel(2), 110);
    EXPECT_EQ(cellLevel(3), 40);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(cellLevel(i), 0) << i;
    EXPECT_EQ(work.pixel(0, 0), QColor(1, 2, 3).rgb());
    EXPECT_EQ(TDigitsPanel::cellOf('.'), 10);
    EXPECT_EQ(TDigitsPanel::cellOf('x'), 11);
}

TEST(DigitsPanel, EqualValueDoesNotRepaint)
{
    TDigitsPanel panel;
    panel.SetDigits(digitStrip());
    panel.SetValue("1");
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QCoreApplication::processEvents();
    const int painted = panel.paintCount();
    panel.SetValue("1");
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.paintCount(), painted);
    panel.SetValue("2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.paintCount() > painted; }));
}

} // namespace
} // namespace ferlio
