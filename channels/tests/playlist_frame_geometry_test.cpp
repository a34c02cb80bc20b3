#include "channels/playlist_frame_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace ferlio;

// The frame of a 240 x 200 face, as the default skin draws it.
SkinDescription sampleFrame()
{
    SkinDescription d;
    d.PlayListFrame = {
        {"top_left", {0, 0, 20, 20}},
        {"top_left_tile", {20, 0, 40, 20}},
        {"top_middle_title", {40, 0, 200, 20}},
        {"top_right_tile", {200, 0, 220, 20}},
        {"top_right", {220, 0, 240, 20}},
        {"bottom_left", {0, 180, 140, 200}},
        {"bottom_middle_tile", {140, 180, 220, 200}},
        {"bottom_right", {220, 180, 240, 200}},
        {"left_top", {0, 20, 6, 40}},
        {"left_middle_tile", {0, 40, 6, 160}},
        {"left_bottom", {0, 160, 6, 180}},
        {"right_top", {226, 20, 240, 40}},
        {"right_middle_tile", {226, 40, 240, 160}},
        {"right_bottom", {226, 160, 240, 180}},
    };
    d.ScrollBarOrbit = {228, 34, 238, 166};
    return d;
}

TEST(PlaylistFrameGeometryTest, ButtonsFollowTheFramePieceTheyOverlapFirst)
{
    const SkinDescription d = sampleFrame();
    struct Case {
        const char *what;
        SkinRect button;
        QPoint shift;
    };
    const Case cases[] = {
        {"on bottom_left", {8, 183, 26, 197}, {0, 30}},
        {"on bottom_left and bottom_right", {130, 183, 230, 197}, {0, 30}},
        {"on bottom_right", {222, 183, 236, 197}, {50, 30}},
        {"on top_right", {222, 3, 236, 17}, {50, 0}},
        {"on right_top", {228, 22, 238, 34}, {50, 0}},
        {"on right_bottom", {228, 166, 238, 178}, {50, 30}},
        {"on left_bottom", {1, 165, 5, 175}, {0, 30}},
        {"on the title only", {60, 3, 80, 17}, {0, 0}},
        {"touching bottom_left without overlap", {20, 170, 30, 180}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceFrameButton(c.button, d, 50, 30), c.button.toQRect().translated(c.shift));
    }
}

TEST(PlaylistFrameGeometryTest, ListAreaLiesInsideTheFramePieces)
{
    SkinDescription d = sampleFrame();
    EXPECT_EQ(FrameListArea(d, {240, 200}), QRect(QPoint(6, 20), QPoint(225, 179)));
    d.PlayListFrame.clear();
    d.Tree.Rect = {4, 4, 100, 90};
    EXPECT_EQ(FrameListArea(d, {240, 200}), QRect(4, 4, 96, 86));
    d.Tree.Rect = {};
    EXPECT_EQ(FrameListArea(d, {240, 200}), QRect(0, 0, 240, 200));
}

TEST(PlaylistFrameGeometryTest, TrackMovesRightAndGrowsDown)
{
    EXPECT_EQ(ScrollTrack(sampleFrame(), 10, 20), QRect(238, 34, 10, 152));
    EXPECT_EQ(ScrollTrack(sampleFrame(), 0, -200).height(), 0);
}

TEST(PlaylistFrameGeometryTest, SnapsWithinTwelvePixelsOfTheMainWindow)
{
    // Main window 320 x 120 at (100, 100): right edge 420, bottom 220. Playlist 240 x 200.
    const QRect main(100, 100, 320, 120);
    const QSize size(240, 200);
    struct Case {
        const char *what;
        QPoint proposed, expected;
    };
    const Case cases[] = {
        {"below, left edges near", {110, 230}, {100, 220}},
        {"below, exactly 12 away", {88, 208}, {100, 220}},
        {"below, 13 away stays", {87, 233}, {87, 233}},
        {"below, right edges near", {185, 215}, {180, 220}},
        {"below, left edge already lined up", {100, 225}, {100, 220}},
        {"below, far right keeps x", {300, 225}, {300, 220}},
        {"above", {105, -95}, {100, -100}},
        {"right of it, tops near", {425, 95}, {420, 100}},
        {"right of it, bottoms near", {415, 30}, {420, 20}},
        {"left of it", {-145, 108}, {-140, 100}},
        {"left of it, top already lined up", {-135, 100}, {-140, 100}},
        {"far away", {600, 600}, {600, 600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SnapToMainWindow(main, size, c.proposed), c.expected);
    }
}

TEST(PlaylistFrameGeometryTest, TouchingMeansSharingAnEdgeFromOutside)
{
    const QRect main(100, 100, 320, 120);
    EXPECT_TRUE(TouchesMainWindow(QRect(100, 220, 240, 200), main));  // below
    EXPECT_TRUE(TouchesMainWindow(QRect(100, -100, 240, 200), main)); // above
    EXPECT_TRUE(TouchesMainWindow(QRect(420, 100, 240, 200), main));  // right
    EXPECT_TRUE(TouchesMainWindow(QRect(-140, 100, 240, 200), main)); // left
    EXPECT_FALSE(TouchesMainWindow(QRect(100, 221, 240, 200), main));
    EXPECT_FALSE(TouchesMainWindow(QRect(100, 220, 240, 200), QRect()));
}

TEST(PlaylistFrameGeometryTest, CornersWinOverEdgesAndTheMiddleIsNoEdge)
{
    const QSize w(240, 200);
    struct Case {
        QPoint pos;
        Qt::Edges edges;
    };
    const Case cases[] = {
        {{239, 199}, Qt::RightEdge | Qt::BottomEdge},
        {{228, 188}, Qt::RightEdge | Qt::BottomEdge},
        {{0, 199}, Qt::LeftEdge | Qt::BottomEdge},
        {{239, 0}, Qt::RightEdge | Qt::TopEdge},
        {{11, 11}, Qt::LeftEdge | Qt::TopEdge},
        {{232, 100}, Qt::RightEdge},
        {{231, 100}, {}},
        {{100, 192}, Qt::BottomEdge},
        {{100, 7}, Qt::TopEdge},
        {{7, 100}, Qt::LeftEdge},
        {{120, 100}, {}},
        {{240, 100}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        EXPECT_EQ(FrameHitTest(w, c.pos), c.edges);
    }
}

TEST(PlaylistFrameGeometryTest, ThumbTopFollowsTheListWithHalvesToEven)
{
    // Track from 34, 100 high; thumb 20 high: 80 pixels of travel.
    const QRect track(228, 34, 10, 100);
    struct Case {
        int position, maximum, top;
    };
    const Case cases[] = {
        {0, 0, 34},    {5, -1, 34}, {0, 10, 34}, {10, 10, 114},
        {12, 10, 114}, {5, 10, 74}, {1, 32, 36}, // 2.5 rounds to 2
        {3, 32, 42},                             // 7.5 rounds to 8
        {1, 160, 34},                            // 0.5 rounds to 0
        {3, 160, 36},                            // 1.5 rounds to 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << "/" << c.maximum);
        EXPECT_EQ(ThumbTop(track, 20, c.position, c.maximum), c.top);
    }
}

TEST(PlaylistFrameGeometryTest, DraggingTheThumbScrollsInProportion)
{
    const QRect track(228, 34, 10, 100);
    struct Case {
        int newTop, maximum, top;
        std::optional<int> position;
    };
    const Case cases[] = {
        {20, 50, 34, 0},
        {34, 50, 34, 0},
        {74, 50, 74, 25},
        {75, 50, 75, 25},
        {113, 50, 113, 49},
        {114, 50, 114, 50},
        {500, 50, 114, 50},
        // Nothing to scroll: the thumb stays at the top and the list does not move.
        {74, 0, 34, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.newTop << "/" << c.maximum);
        const ThumbDrag drag = DragThumb(track, 20, c.newTop, c.maximum);
        EXPECT_EQ(drag.top, c.top);
        EXPECT_EQ(drag.position, c.position);
    }
}

TEST(PlaylistFrameGeometryTest, TrackNoTallerThanTheThumbNeverDividesByZero)
{
    for (int height : {0, 10, 20}) {
        SCOPED_TRACE(height);
        const QRect track(0, 10, 10, height);
        EXPECT_EQ(ThumbTop(track, 20, 5, 10), 10);
        const ThumbDrag drag = DragThumb(track, 20, 15, 10);
        EXPECT_EQ(drag.top, 10);
        EXPECT_FALSE(drag.position);
    }
}

TEST(PlaylistFrameGeometryTest, GripFollowsOnlyChangesBeyondFourteenPixels)
{
    const QSize press(300, 250), min(240, 200);
    EXPECT_EQ(GripSize(press, press, {14, 14}, min), press);
    EXPECT_EQ(GripSize(press, press, {15, -15}, min), QSize(315, 235));
    EXPECT_EQ(GripSize(press, QSize(315, 250), {20, 5}, min), QSize(315, 250));
    EXPECT_EQ(GripSize(press, press, {-200, -200}, min), QSize(240, 200));
    EXPECT_EQ(GripSize(QSize(250, 210), QSize(250, 210), {-100, -100}, min), QSize(250, 210));
}

} // namespace
