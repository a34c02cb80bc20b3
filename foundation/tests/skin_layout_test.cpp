/*
 * Checks layout rules that are plain calculations on rectangles and skin values, so no window is
 * opened. Numbers outside the known range are included, because they too must give a usable
 * layout.
 */
#include "foundation/skin_layout.h"

#include <gtest/gtest.h>

namespace ferlio {
namespace {

TEST(SkinLayout, PlayListFormSitsAgainstTheMainWindow)
{
    const QRect main(100, 200, 320, 130);
    const QSize list(240, 300);
    const QPoint here(5, 6);
    EXPECT_EQ(PlayListFormPosition(main, list, 0, here), here);
    // The list's own size counts on the left and above: 100 - 240 is -140 and 200 - 300 is -100.
    // Right and below add the main window's size, 100 + 320 and 200 + 130. Numbers 0 and 9 keep
    // the given position.
    EXPECT_EQ(PlayListFormPosition(main, list, 1, here), QPoint(-140, 200));
    EXPECT_EQ(PlayListFormPosition(main, list, 2, here), QPoint(420, 200));
    EXPECT_EQ(PlayListFormPosition(main, list, 3, here), QPoint(100, -100));
    EXPECT_EQ(PlayListFormPosition(main, list, 4, here), QPoint(100, 330));
    EXPECT_EQ(PlayListFormPosition(main, list, 9, here), here);
}

TEST(SkinLayout, SliderDirectionsAndGrip)
{
    // Only 3 separates the two sliders, centring the progress bar; -7 behaves like 0.
    const struct {
        int orientation;
        SliderLayout level, progress;
    } cases[] = {
        {0, SliderLayout::Vertical, SliderLayout::Vertical},
        {1, SliderLayout::Vertical, SliderLayout::Vertical},
        {2, SliderLayout::Horizontal, SliderLayout::Horizontal},
        {3, SliderLayout::Horizontal, SliderLayout::Centred},
        {-7, SliderLayout::Vertical, SliderLayout::Vertical},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LevelSliderLayout({{}, c.orientation}), c.level) << c.orientation;
        EXPECT_EQ(ProgressSliderLayout({{}, c.orientation}), c.progress) << c.orientation;
    }
    SkinDescription skin;
    EXPECT_TRUE(ShowPlayListResizeGrip(skin));
    skin.MoveResizeStyle = 1;
    EXPECT_FALSE(ShowPlayListResizeGrip(skin));
    // Set back to 0 so that the next check depends on the zoom flag alone.
    skin.MoveResizeStyle = 0;
    skin.PlayListFormCanZoom = false;
    EXPECT_FALSE(ShowPlayListResizeGrip(skin));
}

} // namespace
} // namespace ferlio
