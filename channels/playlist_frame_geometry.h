#pragma once

// Geometry of the playlist window's skinned frame: where the skin buttons, the list area, the scroll
// thumb and the resize grip go when the window is larger or smaller than its face bitmap (by dx and
// dy), how the window snaps to the main window, and which edge a press resizes. Pure functions; any
// thread. Rectangles follow skin_values.h (right and bottom exclusive).

#include "foundation/skin_description.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace ferlio {

// Snapping and edge distances, in pixels.
inline constexpr int kSnapDistance = 12;
inline constexpr int kCornerGrip = 12;
inline constexpr int kEdgeGrip = 8;
// The resize grip follows the pointer only when the change exceeds this.
inline constexpr int kGripStep = 14;

// A skin button's place for the window's growth: by the frame piece it overlaps first (bottom_left,
// bottom_right, top_right or right_top, right_bottom, left_bottom); one overlapping none stays.
QRect PlaceFrameButton(const SkinRect &button, const SkinDescription &skin, int dx, int dy);

// The list area (pnlStretch) in the face: between the left, top, right and bottom frame pieces; the
// [Tree] Rect for a skin without frame pieces; the whole face when it has neither.
QRect FrameListArea(const SkinDescription &skin, QSize face);

// The thumb's track, ScrollBarOrbit moved right by dx with its bottom moved by dy.
QRect ScrollTrack(const SkinDescription &skin, int dx, int dy);

// The playlist's top-left for a proposed one, snapped within kSnapDistance to the main window's
// edges (main is the main window's frame, size the playlist's).
QPoint SnapToMainWindow(const QRect &main, QSize size, QPoint proposed);

// Whether the playlist's frame touches one of the main window's edges from outside.
bool TouchesMainWindow(const QRect &playList, const QRect &main);

// The edges a press at pos resizes: corners within kCornerGrip, else edges within kEdgeGrip; none
// elsewhere.
Qt::Edges FrameHitTest(QSize window, QPoint pos);

// The thumb's top for a list scrolled to position of maximum (both in the list's scroll units):
// track top when there is nothing to scroll, track bottom at or beyond maximum, otherwise in
// proportion, rounded to the nearest pixel with halves to even.
int ThumbTop(const QRect &track, int thumbHeight, int position, int maximum);

// Dragging the thumb to newTop: the thumb's place and the list position to scroll to. A track no
// taller than the thumb or a list with nothing to scroll keeps the thumb at the top and scrolls not.
struct ThumbDrag {
    int top;
    std::optional<int> position;
};
ThumbDrag DragThumb(const QRect &track, int thumbHeight, int newTop, int maximum);

// The size the resize grip gives for the pointer's offset from the press: each side follows only
// when it changes by more than kGripStep, never below the minimum.
QSize GripSize(QSize pressSize, QSize current, QPoint offset, QSize minimum);

} // namespace ferlio
